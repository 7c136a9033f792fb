/*
 * Hashes bytes with GLib and copies the hex text into a std::string before freeing GLib's buffer.
 */
#include "support/sha1.hpp"

#include <glib.h>

namespace vantle::support {

std::string sha1_hex(std::string_view bytes) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

}  // namespace vantle::support

/*
 * Looks up embedded files by binary search, which relies on the table staying sorted by path in
 * byte order.
 */
#include <algorithm>

#include "shell/embedded/embedded_files.hpp"

namespace vantle::shell {

const EmbeddedFile* find_embedded_file(std::string_view path) {
    auto files = embedded_files();
    auto it = std::lower_bound(files.begin(), files.end(), path,
                               [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
    // With "/a" and "/c" stored, a search for "/b" stops at "/c", hence the equality test.
    if (it == files.end() || it->path != path) return nullptr;
    return &*it;
}

}  // namespace vantle::shell

/*
 * Turns each byte into two digits, high half first.
 */
#include "support/hex.hpp"

namespace vantle::support {

std::string to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type keeps b >> 4 within 0 to 15: byte 0xAF gives "af".
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace vantle::support

/*
 * Turns UTF-8 into code points in one forward pass, recording the byte offset of each, and stops
 * at the first malformed sequence with the outputs partly filled.
 */
#include "fts/utf8.hpp"

namespace vantle::fts::utf8 {

bool decode(std::string_view text, std::u32string& code_points, std::vector<std::uint32_t>& offsets) {
    code_points.clear();
    offsets.clear();
    code_points.reserve(text.size());
    offsets.reserve(text.size() + 1);
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        offsets.push_back(static_cast<std::uint32_t>(i));
        if (b < 0x80) {
            code_points.push_back(b);
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t c = 0;
        char32_t min = 0;
        // The lead byte gives the length, its payload bits and the smallest value that length may
        // encode; any other byte leaves len at 0 and fails.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, c = b & 0x07, min = 0x10000;
        }
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0,
        // below the minimum 0x800.
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) return false;
        code_points.push_back(c);
        i += len;
    }
    offsets.push_back(static_cast<std::uint32_t>(n));
    return true;
}

}  // namespace vantle::fts::utf8

// UTF-8 text from outside (child process output, files): lossy decoding and trimming.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantle::utf8 {

// The bytes as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD, the way
// browsers and most standard libraries decode.
std::string decode_lossy(std::string_view bytes);

// The length of the valid sequence starting at i, or 0 with `consumed` set to the length of
// the maximal invalid subpart to replace (at least 1).
inline std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& consumed) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
    else if (b0 == 0xE0) need = 3, lo = 0xA0;
    else if (b0 == 0xED) need = 3, hi = 0x9F;  // no surrogates
    else if (b0 >= 0xE1 && b0 <= 0xEF) need = 3;
    else if (b0 == 0xF0) need = 4, lo = 0x90;
    else if (b0 == 0xF4) need = 4, hi = 0x8F;  // nothing above U+10FFFF
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 4;
    else {
        consumed = 1;
        return 0;
    }
    std::size_t n = 1;
    while (n < need && i + n < s.size()) {
        const auto b = static_cast<std::uint8_t>(s[i + n]);
        if (n == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
        ++n;
    }
    if (n == need) return need;
    consumed = n;
    return 0;
}

// The length of the well-formed sequence starting at byte i (1 for ASCII), 0 when none does.
// Inline, as the JSON reader and writer ask it for every character outside ASCII.
inline std::size_t sequence_length(std::string_view bytes, std::size_t i) {
    std::size_t consumed = 0;
    return valid_sequence(bytes, i, consumed);
}

// True when the bytes are well-formed UTF-8 (NUL included).
bool is_valid(std::string_view bytes);

// Removes Unicode white space (the White_Space property, U+3000 and U+00A0 included) at
// both ends of valid UTF-8 text.
std::string_view trim(std::string_view text);

// Writes the code point as UTF-8.
void append(std::string& out, char32_t c);

// The text with A-Z lowered and every other byte as it is: for the ASCII-only names of
// protocols (schemes, hosts, header values, file extensions), whatever the locale.
std::string ascii_lower(std::string_view text);

}  // namespace vantle::utf8

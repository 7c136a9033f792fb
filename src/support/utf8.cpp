/*
 * Checks, repairs, trims and builds UTF-8 text. Decoding, validation and trimming walk the bytes
 * with valid_sequence, taking a length of 0 as malformed input; only decode_lossy then uses the
 * consumed count, to skip the bad bytes. Code points are computed only after a sequence has passed
 * that check. ascii_lower and append do not use it.
 */
#include "support/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vantle::utf8 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes the code point of the valid sequence at i (length len).
char32_t code_point(std::string_view s, std::size_t i, std::size_t len) {
    // Through a signed char, bytes from 0x80 up would be negative and spoil the shifts, hence the
    // cast.
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
    switch (len) {
        case 1:
            return b(0);
        case 2:
            return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
            return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
                   (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool is_white_space(char32_t c) {
    // The code points with Unicode's White_Space property. U+200B and U+FEFF lack it, so trim
    // keeps them.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t consumed = 0;
        std::size_t len = valid_sequence(bytes, i, consumed);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            // consumed must be at least 1 for a malformed sequence, or this loop would never end.
            i += consumed;
        }
    }
    return out;
}

bool is_valid(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII, the bulk of most text, eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word;
            // memcpy allows a read from any alignment. The mask tests the top bit of all eight
            // bytes, so byte order does not matter.
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        // The ASCII run may have ended exactly at the end of the text, leaving no byte to check.
        if (i >= bytes.size()) break;
        std::size_t consumed = 0;
        std::size_t len = valid_sequence(bytes, i, consumed);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t consumed = 0;
        std::size_t len = valid_sequence(text, begin, consumed);
        // Malformed bytes are not white space: trimming stops there and keeps them.
        if (len == 0 || !is_white_space(code_point(text, begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last character.
        std::size_t start = end - 1;
        // Passes over continuation bytes, going back at most four bytes in all, the longest
        // sequence. For U+3000 (E3 80 80) it stops at E3.
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80 && end - start < 4)
            --start;
        std::size_t consumed = 0;
        std::size_t len = valid_sequence(text, start, consumed);
        // The sequence must fill the whole span up to end. After "a" and a stray 0x80 the length
        // is 1 but the span is 2, so trimming stops.
        if (len != end - start || !is_white_space(code_point(text, start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters fall outside A to Z and stay as they are, so valid UTF-8
    // remains valid.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Does no range check: the caller must keep out surrogates and values above 0x10FFFF, which have
// no valid UTF-8 form.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // The lead byte takes the top bits, each further byte six more: U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace vantle::utf8

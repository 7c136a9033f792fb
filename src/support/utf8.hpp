// UTF-8 text from outside (child process output, files): lossy decoding and trimming.
#pragma once

#include <string>
#include <string_view>

namespace vantle::utf8 {

// The bytes as valid UTF-8: each maximal invalid subsequence becomes one U+FFFD, the way
// browsers and most standard libraries decode.
std::string decode_lossy(std::string_view bytes);

// The length of the well-formed sequence starting at byte i (1 for ASCII), 0 when none does.
std::size_t sequence_length(std::string_view bytes, std::size_t i);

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

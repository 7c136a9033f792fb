// UTF-8 to code points and back, for the segmenter (which works on code points) and the
// tokenizer (which cuts the original bytes at the segments' boundaries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::fts::utf8 {

// Decodes `text` into code points, with offsets[i] the byte where code point i starts and
// offsets.back() == text.size(). A byte that does not begin a well-formed sequence (bad
// lead, truncated, overlong, surrogate, beyond U+10FFFF) decodes as U+FFFD on its own.
// Answers false when any such byte was met.
bool decode(std::string_view text, std::u32string& code_points, std::vector<std::uint32_t>& offsets);

void append(std::string& out, char32_t c);

std::string encode(std::u32string_view code_points);

}  // namespace vantle::fts::utf8

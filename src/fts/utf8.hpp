// UTF-8 to code points and back, for the segmenter (which works on code points) and the
// tokenizer (which cuts the original bytes at the segments' boundaries).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/utf8.hpp"

namespace vantle::fts::utf8 {

// Decodes well-formed `text` into code points, with offsets[i] the byte where code point i
// starts and offsets.back() == text.size(). Answers false, with the outputs unspecified,
// when the text is not well-formed UTF-8 (repair it with vantle::utf8::decode_lossy).
bool decode(std::string_view text, std::u32string& code_points, std::vector<std::uint32_t>& offsets);

using vantle::utf8::append;

}  // namespace vantle::fts::utf8

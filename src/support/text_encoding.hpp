// The encoding of text that does not declare one (a text file, a feed or page without a
// charset): ICU's charset detection, with a recognizer for Thai, which ICU lacks, and its
// answers given as the labels the web view's TextDecoder knows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vantle::text {

struct DetectedEncoding {
    // A WHATWG encoding label ("utf-8", "gb18030", "windows-1252"), or "utf-32le" /
    // "utf-32be", which the page decodes itself.
    std::string label;
    int confidence = 0;  // 0 to 100, as ICU rates its matches
};

// The most likely encoding of a sample of text; none when no candidate decodes it. Valid
// UTF-8 with non-ASCII bytes is UTF-8; a sequence cut at the sample's end does not count
// against it. Only the first kSampleLimit bytes are looked at.
std::optional<DetectedEncoding> detect_encoding(std::span<const std::uint8_t> sample);

inline constexpr std::size_t kSampleLimit = 65536;

}  // namespace vantle::text

// What the file-system bridge, the asset protocol and the loopback media server share when
// they serve a local file: how it is opened, its content type and the byte range a Range
// header asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vantle::bridges {

// Opens an already resolved path for reading, never through a final link, and only when it
// is a regular file. The open itself does not block, so a FIFO (which would wait for a
// writer) or a device is refused instead of freezing the thread that asked. Answers the
// descriptor, in blocking mode, or the reason ("not a regular file", the system's text).
Result<int> open_regular_file(const std::filesystem::path& resolved);

// The content type by file extension (case-insensitive); "application/octet-stream" for
// the rest.
std::string content_type_for(const std::filesystem::path& path);

// The Content-Security-Policy a file is served with, when it could run as a document of its
// own: an SVG (a downloaded article image, say) opened by itself is shown as a picture,
// its scripts and handlers never run.
std::optional<std::string> document_policy_for(const std::filesystem::path& path);

// Audio and video files, which the web view plays only over HTTP.
bool is_media_file(const std::filesystem::path& path);

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    std::uint64_t length() const { return last - first + 1; }
};

enum class RangeKind { Whole, Partial, Unsatisfiable };

struct RangeAnswer {
    RangeKind kind = RangeKind::Whole;
    ByteRange range;  // for Partial
};

// A single "bytes=" range of a file of the given size. A header that is absent, malformed
// or asks for several ranges gets the whole file.
RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace vantle::bridges

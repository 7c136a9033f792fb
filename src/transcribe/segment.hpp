// One transcript sentence as the commands answer it and the cache stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/json.hpp"

namespace vantle::transcribe {

struct Segment {
    std::int64_t idx = 0;  // 0-based over the kept sentences
    std::int64_t begin_ms = 0;
    std::int64_t end_ms = 0;
    std::string text;  // trimmed, never empty
    std::optional<std::int64_t> speaker_id;

    bool operator==(const Segment&) const = default;
};

// {"idx","beginMs","endMs","text","speakerId"} in that order; speakerId is null when absent.
json::Json to_json(const Segment& segment);
json::Json to_json(const std::vector<Segment>& segments);

}  // namespace vantle::transcribe

namespace vantle::json {

// Read back from the cache, where speakerId may be missing.
template <>
struct Record<transcribe::Segment> {
    static constexpr std::string_view name = "Segment";
    static constexpr auto fields = std::make_tuple(
        field("idx", &transcribe::Segment::idx), field("beginMs", &transcribe::Segment::begin_ms),
        field("endMs", &transcribe::Segment::end_ms), field("text", &transcribe::Segment::text),
        field("speakerId", &transcribe::Segment::speaker_id));
};

}  // namespace vantle::json

// The finished transcript of a task key, kept for ever in the task folder as
// "transcript.json", so the same file is never sent to the service twice.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "transcribe/segment.hpp"

namespace vantle::transcribe {

inline constexpr std::string_view kCacheName = "transcript.json";

// The cached segments; none when the file is missing, unreadable, not a transcript cache
// or holds no segment.
std::optional<std::vector<Segment>> load_cache(const std::filesystem::path& path);

// Writes {"version":1,"model":"paraformer-v2","segments":[…]} under a temporary name and
// renames it into place; a failure is ignored (the run just has no cache next time).
void save_cache(const std::filesystem::path& path, const std::vector<Segment>& segments);

}  // namespace vantle::transcribe

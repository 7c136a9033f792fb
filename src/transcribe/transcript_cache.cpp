/*
 * Keeps a finished transcript as one JSON file and reads it back. save_cache builds the object by
 * hand while load_cache goes through the Record below, so the key names in both must stay the
 * same. Trouble while loading gives no value instead of an error.
 */
#include "transcribe/transcript_cache.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "support/atomic_file.hpp"
#include "transcribe/speech_client.hpp"

namespace vantle::transcribe {

namespace {

struct TranscriptCache {
    std::uint64_t version = 0;
    std::string model;
    std::vector<Segment> segments;
};

}  // namespace

}  // namespace vantle::transcribe

namespace vantle::json {

// Must stand in vantle::json, where Record lives, and before load_cache, whose json::read uses it.
template <>
struct Record<transcribe::TranscriptCache> {
    static constexpr std::string_view name = "TranscriptCache";
    static constexpr auto fields = std::make_tuple(field("version", &transcribe::TranscriptCache::version),
                                                   field("model", &transcribe::TranscriptCache::model),
                                                   field("segments", &transcribe::TranscriptCache::segments));
};

}  // namespace vantle::json

namespace vantle::transcribe {

std::optional<std::vector<Segment>> load_cache(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    auto value = json::parse(text);
    if (!value.ok()) return std::nullopt;
    auto cache = json::read<TranscriptCache>(*value);
    // The version only has to fit 32 bits, and neither it nor the model is compared with what
    // save_cache writes. Changing them there does not invalidate existing files.
    if (!cache.ok() || cache->version > std::numeric_limits<std::uint32_t>::max() || cache->segments.empty())
        return std::nullopt;
    return std::move(cache->segments);
}

void save_cache(const std::filesystem::path& path, const std::vector<Segment>& segments) {
    json::Json cache = json::Json::object();
    cache["version"] = 1;
    cache["model"] = std::string(kSpeechModel);
    cache["segments"] = to_json(segments);
    (void)support::write_file_atomically(path, json::dump(cache));
}

}  // namespace vantle::transcribe

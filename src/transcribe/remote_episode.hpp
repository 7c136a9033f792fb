// A podcast episode becomes a transcript: its audio is downloaded into the task folder
// (the book's media file for playback) and the speech service transcribes it by its public
// address, through the same cache, in-flight guard, events and rows as a local file.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "runtime/app_handle.hpp"
#include "transcribe/pipeline.hpp"
#include "transcribe/segment.hpp"

namespace vantle::transcribe {

struct RemoteTranscribeInput {
    std::string book_id;
    std::string audio_url;
    std::string key;  // sent as given, never trimmed
};

struct RemoteTranscribeOutput {
    std::vector<Segment> segments;
    std::string media_path;  // the downloaded audio; it stays after the run
};

// {"segments":[…],"mediaPath":"…"} in that order.
json::Json to_json(const RemoteTranscribeOutput& output);

// The whole run for one episode. Runs on a task-pool thread, as the download and the
// polling do.
Result<RemoteTranscribeOutput> transcribe_remote(runtime::AppHandle& app, const WithDatabase& database,
                                                 const RemoteTranscribeInput& input,
                                                 const PipelineConfig& config);

}  // namespace vantle::transcribe

namespace vantle::json {

template <>
struct Record<transcribe::RemoteTranscribeInput> {
    static constexpr std::string_view name = "RemoteTranscribeInput";
    static constexpr auto fields =
        std::make_tuple(field("bookId", &transcribe::RemoteTranscribeInput::book_id),
                        field("audioUrl", &transcribe::RemoteTranscribeInput::audio_url),
                        field("key", &transcribe::RemoteTranscribeInput::key));
};

}  // namespace vantle::json

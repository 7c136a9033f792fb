/*
 * Takes one episode from its audio address to a transcript. The address becomes a key that chooses
 * both the in-flight entry and the work folder. The audio is downloaded into that folder, and the
 * transcription then runs on the download's transcribe_url with a cache path in the same folder.
 * Each step can end the run early with its own error.
 */
#include "transcribe/remote_episode.hpp"

#include "support/utf8.hpp"
#include "transcribe/in_flight.hpp"
#include "transcribe/media_file.hpp"
#include "transcribe/transcript_cache.hpp"

namespace vantle::transcribe {

namespace {

constexpr std::string_view kEpisodeBusy = "该播客正在转写中，请等当前任务完成后再试";

}  // namespace

json::Json to_json(const RemoteTranscribeOutput& output) {
    json::Json o = json::Json::object();
    o["segments"] = to_json(output.segments);
    o["mediaPath"] = output.media_path;
    return o;
}

Result<RemoteTranscribeOutput> transcribe_remote(runtime::AppHandle& app, const WithDatabase& database,
                                                 const RemoteTranscribeInput& input,
                                                 const PipelineConfig& config) {
    // A blank key ends the run before a guard is taken, a folder is asked for or a download
    // starts.
    if (utf8::trim(input.key).empty()) return make_error(std::string(kNoKey));
    // Keyed by the address exactly as passed, so the same episode always finds its folder.
    const std::string key = task_key(input.audio_url);

    auto in_flight = app.state().get<TranscribeInFlight>();
    if (!in_flight) return make_error(std::string(kInFlightBroken));
    // Held in a named local so that it lives until the function returns: the key stays taken
    // through download and polling, and is let go on every early error return too.
    auto guard = VANTLE_TRY(InFlightGuard::acquire(std::move(in_flight), key, kEpisodeBusy));

    auto dir = VANTLE_TRY(work_dir(app, key));
    const auto cache_path = dir / std::string(kCacheName);
    SpeechClient client(config.service);
    Progress(app, input.book_id).phase("download");
    // Always first: a cache hit still fetches the audio the book plays beside its text.
    auto audio = VANTLE_TRY(download_audio(client, input.audio_url, dir, config.download));

    RemoteTranscribeOutput output;
    output.media_path = path_text(audio.path);
    output.segments = VANTLE_TRY(run_async_transcription(app, database, client, input.key, input.book_id,
                                                         audio.transcribe_url, cache_path));
    return output;
}

}  // namespace vantle::transcribe

// A local audio or video file becomes a transcript: validated, fingerprinted, guarded
// against a second run, converted, then served from the cache or transcribed by the speech
// service, stored in transcript_segments and answered, with "transcribe-progress" events.
// run_async_transcription and write_segments also serve remote episodes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/pool.hpp"
#include "runtime/app_handle.hpp"
#include "transcribe/audio_extract.hpp"
#include "transcribe/episode_download.hpp"
#include "transcribe/segment.hpp"
#include "transcribe/speech_client.hpp"

namespace vantle::transcribe {

inline constexpr std::string_view kProgressEvent = "transcribe-progress";
inline constexpr std::string_view kNoKey = "未配置阿里云百炼 API Key，请在设置中填写";

struct TranscribeInput {
    std::string book_id;
    std::string media_path;
    std::string key;  // sent as given, never trimmed
};

// Lends the application database's pool to one write, taking it only then (a run may poll
// for many minutes first); fails with "Database not loaded: …" before the page opened it.
using WithDatabase = std::function<Result<void>(const std::function<Result<void>(db::Pool&)>&)>;

struct PipelineConfig {
    SpeechService service;
    Converter converter;
    DownloadLimits download;
};

// The configuration of the running application: the real speech service, unless a test
// build driven by automation registered a SpeechServiceOverride.
PipelineConfig pipeline_config(runtime::AppHandle& app);

// The "transcribe-progress" events of one book's run. Failures to emit are ignored.
class Progress {
public:
    Progress(runtime::AppHandle& app, std::string book_id) : app_(app), book_id_(std::move(book_id)) {}
    void phase(std::string_view phase) const { emit(phase, std::nullopt, std::nullopt); }
    void sentences(std::string_view phase, std::size_t n) const { emit(phase, n, std::nullopt); }
    void done(std::size_t n, bool cached) const { emit("done", n, cached); }

private:
    void emit(std::string_view phase, std::optional<std::size_t> sentences, std::optional<bool> cached) const;
    runtime::AppHandle& app_;
    std::string book_id_;
};

// Replaces the book's rows with the segments in one transaction; on any failure the
// book keeps its earlier rows.
Result<void> write_segments(db::Pool& pool, std::string_view book_id, const std::vector<Segment>& segments);

// Serves the cache at cache_path, or submits file_url to the service, polls the task and
// reads its sentences (caching them before they are stored); stores and answers them.
Result<std::vector<Segment>> run_async_transcription(runtime::AppHandle& app, const WithDatabase& database,
                                                     const SpeechClient& client, std::string_view key,
                                                     std::string_view book_id, std::string_view file_url,
                                                     const std::filesystem::path& cache_path);

// The whole run for one local file. Runs on a task-pool thread; the conversion runs on the
// blocking pool.
Result<std::vector<Segment>> transcribe_media(runtime::AppHandle& app, const WithDatabase& database,
                                              const TranscribeInput& input,
                                              const PipelineConfig& config = {});

// Opens a media file that transcribe_media would accept to the page's asset protocol.
Result<void> allow_media_file(runtime::AppHandle& app, std::string_view path);

}  // namespace vantle::transcribe

namespace vantle::json {

template <>
struct Record<transcribe::TranscribeInput> {
    static constexpr std::string_view name = "TranscribeInput";
    static constexpr auto fields =
        std::make_tuple(field("bookId", &transcribe::TranscribeInput::book_id),
                        field("mediaPath", &transcribe::TranscribeInput::media_path),
                        field("key", &transcribe::TranscribeInput::key));
};

}  // namespace vantle::json

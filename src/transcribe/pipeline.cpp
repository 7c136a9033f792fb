/*
 * Drives a local media file through conversion, upload and transcription, and replaces the book's
 * stored rows with the result. transcribe_media holds the in-flight guard and the audio cleanup as
 * locals, so both last until run_async_transcription has returned. The cache file steers two
 * steps: transcribe_media consults it to skip the upload, and run_async_transcription to skip the
 * service. Both routes store through WithDatabase and report through Progress.
 */
#include "transcribe/pipeline.hpp"

#include <exception>
#include <system_error>

#include "runtime/task_pool.hpp"
#include "support/utf8.hpp"
#include "transcribe/in_flight.hpp"
#include "transcribe/media_file.hpp"
#include "transcribe/transcript_cache.hpp"

namespace vantle::transcribe {

namespace {

constexpr std::string_view kFileBusy = "该文件正在转写中，请等当前任务完成后再试";

// Deletes the converted audio when the run ends, whatever way it ends.
class AudioCleanupGuard {
public:
    explicit AudioCleanupGuard(ExtractedAudio audio) : audio_(std::move(audio)) {}
    // The error_code overloads keep a failed removal from throwing out of a destructor, which
    // would end the process. A missing M4A is no error here.
    ~AudioCleanupGuard() {
        std::error_code ec;
        std::filesystem::remove(audio_.m4a, ec);
        std::filesystem::remove(audio_.wav, ec);
    }
    // A copy would delete the files when it died, while the run may still need them.
    AudioCleanupGuard(const AudioCleanupGuard&) = delete;
    AudioCleanupGuard& operator=(const AudioCleanupGuard&) = delete;

private:
    ExtractedAudio audio_;
};

// extract_audio on the blocking pool; a job that throws answers "抽音频任务异常: {}".
Result<ExtractedAudio> extract_on_blocking_pool(const Converter& converter,
                                                const std::filesystem::path& media,
                                                const std::filesystem::path& dir) {
    try {
        return runtime::blocking().run([&] { return extract_audio(converter, media, dir); });
    } catch (const std::exception& e) {
        return make_error(std::string("抽音频任务异常: ") + e.what());
    } catch (...) {
        return make_error("抽音频任务异常: unknown failure");
    }
}

Result<void> store(const WithDatabase& database, std::string_view book_id,
                   const std::vector<Segment>& segments) {
    return database([&](db::Pool& pool) { return write_segments(pool, book_id, segments); });
}

}  // namespace

PipelineConfig pipeline_config(runtime::AppHandle& app) {
    PipelineConfig config;
    if (auto override = app.state().get<SpeechServiceOverride>()) {
        // Held over both the test and the copy, so they see the same value. An empty override
        // leaves the default address in place.
        std::lock_guard lock(override->mutex);
        if (!override->base_url.empty()) config.service.base_url = override->base_url;
    }
    return config;
}

void Progress::emit(std::string_view phase, std::optional<std::size_t> sentences,
                    std::optional<bool> cached) const {
    // Keys in alphabetical order.
    json::Json payload = json::Json::object();
    payload["bookId"] = book_id_;
    // An absent optional leaves its key out instead of sending null: phase("asr") produces just
    // bookId and phase.
    if (cached) payload["cached"] = *cached;
    payload["phase"] = std::string(phase);
    if (sentences) payload["sentences"] = *sentences;
    (void)app_.emit_all(kProgressEvent, payload);
}

Result<void> write_segments(db::Pool& pool, std::string_view book_id, const std::vector<Segment>& segments) {
    auto tx = VANTLE_TRY(pool.begin());
    // Deleting first means a shorter transcript leaves no tail of the longer one it replaces. With
    // no segments, the book simply ends up without rows.
    VANTLE_TRY(tx.execute("DELETE FROM transcript_segments WHERE book_id = ?", book_id));
    {
        // Prepared once for all rows; the enclosing block destroys the statement before the
        // transaction commits.
        auto insert = VANTLE_TRY(tx.prepare("INSERT INTO transcript_segments (book_id, idx, start_ms, "
                                            "end_ms, text, speaker_id) VALUES (?, ?, ?, ?, ?, ?)"));
        for (const auto& s : segments) {
            VANTLE_TRY_VOID(insert.bind_all(book_id, s.idx, s.begin_ms, s.end_ms, s.text, s.speaker_id));
            VANTLE_TRY(insert.run());
            // Readies the statement for the next segment's values.
            insert.reset();
        }
    }
    return tx.commit();
}

Result<std::vector<Segment>> run_async_transcription(runtime::AppHandle& app, const WithDatabase& database,
                                                     const SpeechClient& client, std::string_view key,
                                                     std::string_view book_id, std::string_view file_url,
                                                     const std::filesystem::path& cache_path) {
    Progress progress(app, std::string(book_id));
    // On a hit file_url is never read, so the caller may pass it empty. The rows are still
    // rewritten, and a failed write returns before "done" is sent.
    if (auto cached = load_cache(cache_path)) {
        progress.sentences("cache_hit", cached->size());
        VANTLE_TRY_VOID(store(database, book_id, *cached));
        progress.done(cached->size(), true);
        return std::move(*cached);
    }
    progress.phase("asr");
    auto task_id = VANTLE_TRY(client.submit_task(key, file_url));
    auto result_url = VANTLE_TRY(client.poll_task(key, task_id, [&] { progress.phase("asr_polling"); }));
    auto segments = VANTLE_TRY(client.fetch_transcription(result_url));
    // Refused before caching and storing, so an empty answer neither becomes a later cache hit nor
    // wipes the book's earlier rows.
    if (segments.empty()) return make_error("转写返回 0 句，请确认音频里有语音内容");
    // Cached before the rows are written: a database that is not open yet costs no second
    // service run.
    save_cache(cache_path, segments);
    progress.sentences("writing", segments.size());
    VANTLE_TRY_VOID(store(database, book_id, segments));
    progress.done(segments.size(), false);
    return segments;
}

Result<std::vector<Segment>> transcribe_media(runtime::AppHandle& app, const WithDatabase& database,
                                              const TranscribeInput& input, const PipelineConfig& config) {
    if (utf8::trim(input.key).empty()) return make_error(std::string(kNoKey));
    auto media = VANTLE_TRY(validate_media_path(input.media_path));
    // This key names the file, unlike input.key, which goes to the speech service. It comes from
    // the canonical path, so two links to one file share a key, and with it the guard and the work
    // directory.
    const std::string key = fingerprint(media);

    auto in_flight = app.state().get<TranscribeInFlight>();
    if (!in_flight) return make_error(std::string(kInFlightBroken));
    // Declared before the cleanup guard and so destroyed after it: the key is freed only once the
    // converted audio is gone. In the other order, a second run for this file could start and lose
    // its audio to the first run's cleanup.
    auto guard = VANTLE_TRY(InFlightGuard::acquire(std::move(in_flight), key, kFileBusy));

    auto dir = VANTLE_TRY(work_dir(app, key));
    const auto cache_path = dir / std::string(kCacheName);
    Progress progress(app, input.book_id);
    progress.phase("extract");
    // Always converted, also for a cache hit.
    auto audio = VANTLE_TRY(extract_on_blocking_pool(config.converter, media, dir));
    // Takes its own copy of the paths, as audio is still read below.
    AudioCleanupGuard cleanup(audio);

    SpeechClient client(config.service);
    std::string file_url;
    // Loaded here only to decide on the upload; run_async_transcription reads the cache again for
    // the segments.
    if (!load_cache(cache_path)) {
        progress.phase("upload");
        std::error_code ec;
        // Picks the M4A by existence, as its failed conversion is not reported by extract_audio.
        const auto& upload = std::filesystem::exists(audio.m4a, ec) ? audio.m4a : audio.wav;
        file_url = VANTLE_TRY(client.upload_to_dashscope(input.key, upload));
    }
    return run_async_transcription(app, database, client, input.key, input.book_id, file_url, cache_path);
}

Result<void> allow_media_file(runtime::AppHandle& app, std::string_view path) {
    // Permission is given for the canonical path, so a link passed in opens the file it points to.
    auto media = VANTLE_TRY(validate_media_path(path));
    auto allowed = app.allow_asset_path(media, false);
    if (!allowed.ok()) return make_error("授权媒体文件失败: " + allowed.error().message);
    return {};
}

}  // namespace vantle::transcribe

/*
 * Handles media and article images: admitting a media file, transcribing local or remote media,
 * storing transcript cleanups and downloading images. The two transcribe commands give the
 * pipeline a function that reaches the database instead of the database itself, so none is held
 * for them while they run. The cleanup writes at once and takes the database directly.
 */
#include "app/commands/commands.hpp"
#include "article_images/article_images.hpp"
#include "db/db_frame.hpp"
#include "transcribe/pipeline.hpp"
#include "transcribe/remote_episode.hpp"
#include "transcribe/transcript_cleanup.hpp"

namespace vantle::app::commands {

using json::Json;
using Strings = std::vector<std::string>;

namespace {

// The application database, borrowed only for the moment a transcript is stored.
transcribe::WithDatabase database_of(const CommandCall& call) {
    // The registry is captured by value, so the function stays usable after the call object is
    // gone. The database is looked up anew on each use, and a failed lookup becomes the error of
    // that write.
    return
        [registry = call.context().sql](const std::function<Result<void>(db::Pool&)>& write) -> Result<void> {
            auto db = VANTLE_TRY(app_db_pool(registry));
            return write(db.pool());
        };
}

}  // namespace

IpcResult allow_media_file(const CommandCall& call) {
    auto path = VANTLE_ARG(call, std::string, "path");
    VANTLE_TRY_VOID(transcribe::allow_media_file(*call.context().app, path));
    return null_result();
}

IpcResult write_transcript_cleanup(const CommandCall& call) {
    auto book_id = VANTLE_ARG(call, std::string, "bookId");
    auto updates = VANTLE_ARG(call, std::vector<transcribe::CleanupUpdate>, "updates");
    auto db = VANTLE_TRY(app_db_pool(call));
    VANTLE_TRY_VOID(transcribe::write_transcript_cleanup(db.pool(), book_id, updates));
    return null_result();
}

IpcResult transcribe_remote(const CommandCall& call) {
    auto input = VANTLE_ARG(call, transcribe::RemoteTranscribeInput, "input");
    auto& app = *call.context().app;
    // The database is not asked for beforehand, so a missing one shows up only when the pipeline
    // uses the function from database_of.
    auto output = VANTLE_TRY(
        transcribe::transcribe_remote(app, database_of(call), input, transcribe::pipeline_config(app)));
    return IpcValue{transcribe::to_json(output)};
}

IpcResult transcribe_media(const CommandCall& call) {
    auto input = VANTLE_ARG(call, transcribe::TranscribeInput, "input");
    auto& app = *call.context().app;
    auto segments = VANTLE_TRY(
        transcribe::transcribe_media(app, database_of(call), input, transcribe::pipeline_config(app)));
    return IpcValue{transcribe::to_json(segments)};
}

IpcResult download_article_image(const CommandCall& call) {
    article_images::ImageRequest request;
    // The four arguments arrive under separate keys and fill the request one by one; a missing one
    // returns before the download is started.
    request.url = VANTLE_ARG(call, std::string, "url");
    request.referer = VANTLE_ARG(call, std::string, "referer");
    request.dest_dir = VANTLE_ARG(call, std::string, "destDir");
    request.file_name = VANTLE_ARG(call, std::string, "fileName");
    auto path = VANTLE_TRY(article_images::download_article_image(*call.context().app, request));
    return IpcValue{json::Json(path)};
}

}  // namespace vantle::app::commands

/*
 * Each handler reads its arguments by name and type, then answers not_available with the call's
 * own command. The two transcription handlers take a single input as Json, so its fields are not
 * looked at here, while the others name each argument. No file is written and nothing is fetched
 * here.
 */
#include "lib/commands/commands.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult allow_media_file(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "path");
    return not_available(call.command());
}

IpcResult write_transcript_cleanup(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "bookId");
    VANTLE_ARG(call, std::vector<Json>, "updates");
    return not_available(call.command());
}

IpcResult transcribe_remote(const CommandCall& call) {
    VANTLE_ARG(call, Json, "input");
    return not_available(call.command());
}

IpcResult transcribe_media(const CommandCall& call) {
    VANTLE_ARG(call, Json, "input");
    return not_available(call.command());
}

IpcResult download_article_image(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "url");
    VANTLE_ARG(call, std::string, "referer");
    VANTLE_ARG(call, std::string, "destDir");
    VANTLE_ARG(call, std::string, "fileName");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands

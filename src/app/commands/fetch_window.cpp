/*
 * Starts and closes the answer fetch through the app handle in the call's context. A failed run
 * becomes the call's error, while closing reads no arguments and answers null.
 */
#include "app/commands/commands.hpp"
#include "qa_fetch/answer_fetch.hpp"

namespace vantle::app::commands {

IpcResult zhihu_fetch_run(const CommandCall& call) {
    auto answer_url = VANTLE_ARG(call, std::string, "answerUrl");
    auto visible = VANTLE_ARG(call, bool, "visible");
    VANTLE_TRY_VOID(qa_fetch::run_fetch(call.context().app, answer_url, visible));
    return null_result();
}

IpcResult zhihu_fetch_close(const CommandCall& call) {
    qa_fetch::close_fetch(*call.context().app);
    return null_result();
}

}  // namespace vantle::app::commands

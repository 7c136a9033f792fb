/*
 * Runs git for the preview code through the shared git helpers, putting the same time limit on
 * both kinds of run.
 */
#include <chrono>
#include <system_error>

#include "preview/git.hpp"
#include "preview/preview.hpp"
#include "support/git.hpp"

namespace vantle::preview {

namespace {

// A hook or a lock wait that never ends must not hold the sync lane for ever.
constexpr std::chrono::seconds kGitTimeLimit{120};

}  // namespace

// A non-zero exit or a time-out comes back inside the Outcome, not as an error, so callers must
// look at both themselves.
Result<process::Outcome> git_exit_status(const std::vector<std::string>& args,
                                         const std::filesystem::path& dir) {
    process::Options options;
    options.time_limit = kGitTimeLimit;
    return git::run_outcome(dir, args, options);
}

Result<std::string> run_git(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    process::Options options;
    options.time_limit = kGitTimeLimit;
    return git::run(dir, args, options);
}

// Uses the error_code overload, so a current directory that has been removed gives an error result
// instead of an exception.
Result<std::filesystem::path> current_directory() {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (ec) return make_error("读取当前目录失败: " + ec.message());
    return dir;
}

Result<std::string> worktree_toplevel(const std::filesystem::path& start) {
    return run_git({"rev-parse", "--show-toplevel"}, start);
}

}  // namespace vantle::preview

#include "wiki/git.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

#include "support/git.hpp"

namespace vantle::wiki {

namespace {

// What git reads to find a repository, its files and an identity other than the one each
// commit names (the list git itself clears for a nested repository, plus the identity).
const std::vector<std::string>& cleared_variables() {
    static const std::vector<std::string> names = {
        "GIT_DIR",
        "GIT_WORK_TREE",
        "GIT_IMPLICIT_WORK_TREE",
        "GIT_COMMON_DIR",
        "GIT_INDEX_FILE",
        "GIT_OBJECT_DIRECTORY",
        "GIT_ALTERNATE_OBJECT_DIRECTORIES",
        "GIT_NAMESPACE",
        "GIT_PREFIX",
        "GIT_GRAFT_FILE",
        "GIT_SHALLOW_FILE",
        "GIT_NO_REPLACE_OBJECTS",
        "GIT_REPLACE_REF_BASE",
        "GIT_CONFIG",
        "GIT_CONFIG_PARAMETERS",
        "GIT_CONFIG_COUNT",
        "GIT_AUTHOR_NAME",
        "GIT_AUTHOR_EMAIL",
        "GIT_COMMITTER_NAME",
        "GIT_COMMITTER_EMAIL",
    };
    return names;
}

std::mutex& commit_lock() {
    static std::mutex m;
    return m;
}

void log_skip(std::string_view step, const std::string& text) {
    // One write per line, so lines of concurrent threads never interleave.
    std::string line = "[wiki] git " + std::string(step) + " 跳过: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

Result<std::string> run_git(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            std::chrono::milliseconds time_limit) {
    process::Options options;
    options.unset_env = cleared_variables();
    options.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
    options.time_limit = time_limit;
    return git::run(dir, args, options);
}

void git_commit(const std::filesystem::path& root, std::string_view message,
                std::chrono::milliseconds time_limit) {
    std::lock_guard guard(commit_lock());
    struct stat st;
    if (::stat((root / ".git").c_str(), &st) != 0) {
        if (auto r = run_git(root, {"init"}, time_limit); !r.ok()) return log_skip("init", r.error().message);
    }
    if (auto r = run_git(root, {"add", "-A"}, time_limit); !r.ok()) return log_skip("add", r.error().message);
    auto r = run_git(root,
                     {"-c", "user.name=wiki", "-c", "user.email=" + std::string(kCommitterEmail), "commit",
                      "-m", std::string(message)},
                     time_limit);
    if (!r.ok()) log_skip("commit", r.error().message);
}

}  // namespace vantle::wiki

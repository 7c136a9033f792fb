#include "wiki/git.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "support/git.hpp"
#include "wiki/file_write.hpp"
#include "wiki/index_lock.hpp"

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

void log_line(const std::string& line) {
    // One write per line, so lines of concurrent threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void log_skip(std::string_view step, const std::string& text) {
    log_line("[wiki] git " + std::string(step) + " 跳过: " + text + "\n");
}

process::Options git_options(std::chrono::milliseconds time_limit) {
    process::Options options;
    options.unset_env = cleared_variables();
    options.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
    options.time_limit = time_limit;
    return options;
}

bool has_line(std::string_view text, std::string_view line) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(start, end - start) == line) return true;
        start = end + 1;
    }
    return false;
}

// The temporary files of saves never enter history, whoever runs `git add -A` (the outside
// agent too). The repository's own exclude file keeps them out: it is never shared, and
// the user's .gitignore stays as the user wrote it.
void exclude_save_temporaries(const std::filesystem::path& root) {
    const auto git_dir = root / ".git";
    struct stat st;
    if (::lstat(git_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const auto info = git_dir / "info";
    const auto file = info / "exclude";
    // Anything but a plain file there (a FIFO would block the commit) is left as it is.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    std::string text;
    if (std::ifstream in(file, std::ios::binary); in) {
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    std::string missing;
    for (std::string_view prefix : {kPageWritePrefix, kTopicWritePrefix}) {
        const std::string pattern = std::string(prefix) + "*.tmp";
        if (!has_line(text, pattern)) missing += pattern + "\n";
    }
    if (missing.empty()) return;
    std::string added = text.empty() || text.ends_with('\n') ? "" : "\n";
    added += "# 知识库保存中断时留下的临时文件\n" + missing;
    if (::mkdir(info.c_str(), 0777) != 0 && errno != EEXIST) return log_skip("exclude", system_text(errno));
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return log_skip("exclude", system_text(errno));
    const ssize_t n = ::write(fd, added.data(), added.size());
    const int code = n < 0 ? errno : EIO;
    ::close(fd);
    if (n != ssize_t(added.size())) log_skip("exclude", system_text(code));
}

// A lock whose process is gone would fail every later step.
void remove_left_lock(const std::filesystem::path& root) {
    if (remove_left_index_lock(root))
        log_line("[wiki] git 已移除无进程使用的 " + (root / ".git" / "index.lock").string() + "\n");
}

// One step of the commit; its log line and text when it failed. A step killed at its time
// limit leaves its lock behind, which goes at once.
Result<void> commit_step(const std::filesystem::path& root, std::string_view step,
                         const std::vector<std::string>& args, std::chrono::milliseconds time_limit) {
    auto r = git::run(root, args, git_options(time_limit));
    if (r.ok()) return ok();
    log_skip(step, r.error().message);
    remove_left_lock(root);
    return make_error("git " + std::string(step) + ": " + r.error().message);
}

// After a failed commit: whether it failed only for want of anything to record.
bool nothing_staged(const std::filesystem::path& root, std::chrono::milliseconds time_limit) {
    auto ran = git::run_outcome(root, {"diff", "--cached", "--quiet"}, git_options(time_limit));
    return ran.ok() && ran->success();
}

}  // namespace

Result<std::string> run_git(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            std::chrono::milliseconds time_limit) {
    return git::run(dir, args, git_options(time_limit));
}

Result<void> git_commit(const std::filesystem::path& root, std::string_view message,
                        std::chrono::milliseconds time_limit) {
    std::lock_guard guard(commit_lock());
    remove_left_lock(root);
    struct stat st;
    if (::stat((root / ".git").c_str(), &st) != 0)
        VANTLE_TRY_VOID(commit_step(root, "init", {"init"}, time_limit));
    exclude_save_temporaries(root);
    VANTLE_TRY_VOID(commit_step(root, "add", {"add", "-A"}, time_limit));
    auto committed = commit_step(root, "commit",
                                 {"-c", "user.name=wiki", "-c", "user.email=" + std::string(kCommitterEmail),
                                  "commit", "-m", std::string(message)},
                                 time_limit);
    if (committed.ok() || nothing_staged(root, time_limit)) return ok();
    return committed;
}

}  // namespace vantle::wiki

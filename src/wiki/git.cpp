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

// Which file sits at a path: a file removed and made again is another one.
struct FileMark {
    dev_t dev;
    ino_t ino;
    timespec changed;

    bool operator==(const FileMark& o) const {
        return dev == o.dev && ino == o.ino && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileMark> mark_of(const std::filesystem::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return FileMark{st.st_dev, st.st_ino, st.st_ctim};
}

// The index locks that gits killed at their time limit left behind, one per folder at
// most. Guarded by commit_lock.
struct LeftLock {
    std::filesystem::path path;
    FileMark mark;
};
std::vector<LeftLock> LEFT_LOCKS;

// A killed git cannot remove its index lock, and every later add or commit would fail on
// it, so history would stop for good. A lock goes once no git of ours is running (none can
// be using it); while one is, it waits for the next commit. A lock that was removed or made
// again meanwhile belongs to someone else and is forgotten.
void release_left_locks() {
    std::erase_if(LEFT_LOCKS, [](const LeftLock& left) {
        if (mark_of(left.path) != left.mark) return true;
        if (git::running() != 0) return false;
        if (::unlink(left.path.c_str()) != 0 && errno != ENOENT) return false;
        log_line("[wiki] git 已移除超时进程遗留的 " + left.path.string() + "\n");
        return true;
    });
}

void remember_left_lock(const std::filesystem::path& lock, const FileMark& mark) {
    std::erase_if(LEFT_LOCKS, [&](const LeftLock& left) { return left.path == lock; });
    LEFT_LOCKS.push_back({lock, mark});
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

// One step of the commit; false, after its log line, when it failed.
bool commit_step(const std::filesystem::path& root, std::string_view step,
                 const std::vector<std::string>& args, std::chrono::milliseconds time_limit) {
    const auto lock = root / ".git" / "index.lock";
    const auto before = mark_of(lock);
    auto ran = git::run_outcome(root, args, git_options(time_limit));
    auto r = git::answer(ran, args);
    if (r.ok()) return true;
    log_skip(step, r.error().message);
    // Only a lock that appeared during the killed step is the one it left.
    if (ran.ok() && ran->timed_out) {
        if (auto after = mark_of(lock); after && after != before) remember_left_lock(lock, *after);
        release_left_locks();
    }
    return false;
}

}  // namespace

Result<std::string> run_git(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            std::chrono::milliseconds time_limit) {
    return git::run(dir, args, git_options(time_limit));
}

void git_commit(const std::filesystem::path& root, std::string_view message,
                std::chrono::milliseconds time_limit) {
    std::lock_guard guard(commit_lock());
    release_left_locks();
    struct stat st;
    if (::stat((root / ".git").c_str(), &st) != 0 && !commit_step(root, "init", {"init"}, time_limit)) return;
    exclude_save_temporaries(root);
    if (!commit_step(root, "add", {"add", "-A"}, time_limit)) return;
    commit_step(root, "commit",
                {"-c", "user.name=wiki", "-c", "user.email=" + std::string(kCommitterEmail), "commit", "-m",
                 std::string(message)},
                time_limit);
}

}  // namespace vantle::wiki

#include "wiki/index_lock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle::wiki {

namespace fs = std::filesystem;

namespace {

// The repository variables through which a git started elsewhere works in a folder.
constexpr std::string_view kRepositoryVariables[] = {
    "GIT_DIR=", "GIT_WORK_TREE=", "GIT_INDEX_FILE=", "GIT_COMMON_DIR="};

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

std::optional<FileMark> mark_of(const fs::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return FileMark{st.st_dev, st.st_ino, st.st_ctim};
}

// A small file of /proc whole; none when it cannot be read (the process is gone, or not ours).
std::optional<std::string> proc_text(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return out;
}

// The NUL-ended pieces of a command line or an environment.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\0');
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// Whether p is root (a canonical path) or lies below it.
bool inside(const fs::path& p, const fs::path& root) {
    const fs::path q = p.lexically_normal();
    return std::mismatch(root.begin(), root.end(), q.begin(), q.end()).first == root.end();
}

bool is_git(std::string_view comm) {
    if (!comm.empty() && comm.back() == '\n') comm.remove_suffix(1);
    return comm == "git" || comm.starts_with("git-");
}

// Whether the process at base ("/proc/PID") has the file open.
bool has_open(const std::string& base, const struct stat& file) {
    DIR* dir = ::opendir((base + "/fd").c_str());
    if (dir == nullptr) return false;  // gone, or another user's: it cannot write our folder
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        if (::stat((base + "/fd/" + e->d_name).c_str(), &st) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Whether the git process at base works in root, as far as can be told; one that cannot be
// looked into might.
bool works_in(const std::string& base, const fs::path& root) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink((base + "/cwd").c_str(), buf, sizeof buf);
    if (n < 0) return errno != ENOENT;
    const fs::path cwd(std::string(buf, std::size_t(n)));
    if (inside(cwd, root)) return true;
    auto names_root = [&](std::string_view value) {
        if (value.empty() || value.size() >= PATH_MAX) return false;
        fs::path p(value);
        if (p.is_relative()) p = cwd / p;
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(p, ec);
        return inside(ec ? p : resolved, root);
    };
    // "-C kb", "--git-dir=kb/.git", "--work-tree kb", a path to add ...
    if (auto cmdline = proc_text(base + "/cmdline"))
        for (std::string_view arg : pieces(*cmdline)) {
            if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos)
                arg.remove_prefix(eq + 1);
            if (names_root(arg)) return true;
        }
    if (auto environ = proc_text(base + "/environ"))
        for (std::string_view var : pieces(*environ))
            for (std::string_view name : kRepositoryVariables)
                if (var.starts_with(name) && names_root(var.substr(name.size()))) return true;
    return false;
}

}  // namespace

bool index_lock_in_use(const fs::path& lock, const fs::path& root) {
    struct stat file;
    if (::stat(lock.c_str(), &file) != 0) return false;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return true;  // nothing can be told
    bool used = false;
    while (!used) {
        dirent* e = ::readdir(proc);
        if (e == nullptr) break;
        if (!std::all_of(e->d_name, e->d_name + std::char_traits<char>::length(e->d_name),
                         [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string base = std::string("/proc/") + e->d_name;
        if (has_open(base, file)) used = true;
        else if (auto comm = proc_text(base + "/comm"); comm && is_git(*comm)) used = works_in(base, root);
    }
    ::closedir(proc);
    return used;
}

bool remove_left_index_lock(const fs::path& root) {
    const fs::path lock = root / ".git" / "index.lock";
    const auto before = mark_of(lock);
    if (!before || index_lock_in_use(lock, root)) return false;
    // Removed or made again while it was being checked: then it is someone else's.
    if (mark_of(lock) != before) return false;
    return ::unlink(lock.c_str()) == 0;
}

}  // namespace vantle::wiki

#include "wiki/file_write.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <variant>

#include "wiki/paths.hpp"

namespace vantle::wiki {

std::atomic<unsigned long long> NEXT_WRITE{0};

namespace {

namespace fs = std::filesystem;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Moves tmp onto target unless target exists. Falls back to link + unlink where the file
// system has no no-replace rename.
int rename_no_replace(const fs::path& tmp, const fs::path& target) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(tmp.c_str(), target.c_str()) != 0) return errno;
    ::unlink(tmp.c_str());
    return 0;
}

// The decimal digits at the front of text, taken off it.
std::string_view take_digits(std::string_view& text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    const auto digits = text.substr(0, n);
    text.remove_prefix(n);
    return digits;
}

// The file name of the program a process runs; empty when it cannot be read.
std::string program_of(const std::string& exe_link) {
    std::string target(PATH_MAX, '\0');
    ssize_t n = ::readlink(exe_link.c_str(), target.data(), target.size());
    if (n <= 0) return {};
    target.resize(std::size_t(n));
    // A program replaced on disk (an upgrade) while it runs is still the same program.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
    return fs::path(target).filename().string();
}

void sync_folder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<pid_t> temp_writer(std::string_view name) {
    if (name.starts_with(kPageWritePrefix)) name.remove_prefix(kPageWritePrefix.size());
    else if (name.starts_with(kTopicWritePrefix)) name.remove_prefix(kTopicWritePrefix.size());
    else return std::nullopt;
    const auto pid_digits = take_digits(name);
    if (pid_digits.empty() || pid_digits.size() > 10 || !name.starts_with('-')) return std::nullopt;
    name.remove_prefix(1);
    if (take_digits(name).empty() || name != ".tmp") return std::nullopt;
    long long pid = 0;
    for (char c : pid_digits) pid = pid * 10 + (c - '0');
    if (pid == 0 || pid > INT_MAX) return std::nullopt;
    return pid_t(pid);
}

bool is_abandoned_write(std::string_view name) {
    const auto pid = temp_writer(name);
    if (!pid || *pid == ::getpid()) return false;
    if (::kill(*pid, 0) != 0) return errno == ESRCH;
    // Alive, or not ours to signal: abandoned only when it plainly runs another program.
    static const std::string self = program_of("/proc/self/exe");
    const std::string other = program_of("/proc/" + std::to_string(*pid) + "/exe");
    return !self.empty() && !other.empty() && other != self;
}

namespace {

// The bytes written and synced to a fresh temporary sibling of target; an existing target
// lends it its permission bits unless exclusive.
std::variant<fs::path, WriteFailure> write_temp(const fs::path& target, std::string_view bytes,
                                                std::string_view temp_prefix, bool exclusive) {
    const unsigned long long n = NEXT_WRITE.fetch_add(1);
    fs::path tmp = target.parent_path() /
                   (std::string(temp_prefix) + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return WriteFailure{WriteFailure::Step::create_temp, system_text(errno)};
    // A replaced page keeps who may read it.
    struct stat old;
    if (!exclusive && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    int code = 0;
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) code = errno;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0) return tmp;
    ::unlink(tmp.c_str());
    return WriteFailure{WriteFailure::Step::write, system_text(code)};
}

// The whole file at path; nullopt when there is none. Any other failure sets error.
std::optional<std::string> read_whole(const fs::path& path, int& error) {
    error = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT) error = errno;
        return std::nullopt;
    }
    std::string out;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        out.append(buffer, std::size_t(n));
    }
    ::close(fd);
    if (error != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<WriteFailure> write_if_unchanged(const fs::path& target, std::string_view bytes,
                                               std::string_view temp_prefix, const StillSeen& still) {
    auto written = write_temp(target, bytes, temp_prefix, false);
    if (auto* failure = std::get_if<WriteFailure>(&written)) return *failure;
    const fs::path tmp = std::get<fs::path>(std::move(written));
    auto fail = [&](WriteFailure::Step step, int code) {
        ::unlink(tmp.c_str());
        return WriteFailure{step, code == 0 ? std::string() : system_text(code)};
    };
    int error = 0;
    const auto before = read_whole(target, error);
    if (error != 0) return fail(WriteFailure::Step::write, error);
    if (!still(before)) return fail(WriteFailure::Step::changed, 0);
    if (!before) {
        if (int code = rename_no_replace(tmp, target); code != 0)
            return fail(code == EEXIST ? WriteFailure::Step::changed : WriteFailure::Step::write, code);
        sync_folder(target.parent_path());
        return std::nullopt;
    }
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // tmp now names what the target held at the instant of the exchange.
        const auto replaced = read_whole(tmp, error);
        if (error != 0 || !still(replaced)) {
            ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
            return fail(error != 0 ? WriteFailure::Step::write : WriteFailure::Step::changed, error);
        }
        ::unlink(tmp.c_str());
    } else if (errno != EINVAL && errno != ENOSYS) {
        return fail(WriteFailure::Step::write, errno);
    } else if (::rename(tmp.c_str(), target.c_str()) != 0) {
        // No exchange on this file system: the check just above is the last one.
        return fail(WriteFailure::Step::write, errno);
    }
    sync_folder(target.parent_path());
    return std::nullopt;
}

std::optional<WriteFailure> write_atomically(const fs::path& target, std::string_view bytes,
                                             std::string_view temp_prefix, bool exclusive) {
    auto written = write_temp(target, bytes, temp_prefix, exclusive);
    if (auto* failure = std::get_if<WriteFailure>(&written)) return *failure;
    const fs::path tmp = std::get<fs::path>(std::move(written));
    auto fail = [&](WriteFailure::Step step, int code) {
        ::unlink(tmp.c_str());
        return WriteFailure{step, system_text(code)};
    };
    if (exclusive) {
        if (int code = rename_no_replace(tmp, target); code != 0)
            return fail(code == EEXIST ? WriteFailure::Step::target_exists : WriteFailure::Step::write, code);
    } else if (::rename(tmp.c_str(), target.c_str()) != 0) {
        return fail(WriteFailure::Step::write, errno);
    }
    sync_folder(target.parent_path());
    return std::nullopt;
}

}  // namespace vantle::wiki

#include "wiki/file_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

void sync_folder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::optional<WriteFailure> write_atomically(const fs::path& target, std::string_view bytes,
                                             std::string_view temp_prefix, bool exclusive) {
    const unsigned long long n = NEXT_WRITE.fetch_add(1);
    fs::path tmp = target.parent_path() /
                   (std::string(temp_prefix) + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return WriteFailure{WriteFailure::Step::create_temp, system_text(errno)};

    auto fail = [&](WriteFailure::Step step, int code) {
        ::unlink(tmp.c_str());
        return WriteFailure{step, system_text(code)};
    };
    // A replaced page keeps who may read it.
    struct stat old;
    if (!exclusive && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        int code = errno;
        ::close(fd);
        return fail(WriteFailure::Step::write, code);
    }
    if (::close(fd) != 0) return fail(WriteFailure::Step::write, errno);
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

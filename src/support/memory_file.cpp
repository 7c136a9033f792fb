/*
 * Collects bytes in a memfd and then gives it away unchangeable. create() opens it, append()
 * writes at the file offset and counts in size_, read_all() copies the counted bytes back, and
 * seal() passes the descriptor out, so it comes last. An fd_ of -1 means nothing is owned, the
 * state that moves and seal() leave behind.
 */
#include "support/memory_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vantle::support {

namespace {

Error cannot_hold(int err) { return make_error("cannot hold the answer: " + system_text(err)); }

}  // namespace

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
}

MemoryFile::MemoryFile(MemoryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

MemoryFile& MemoryFile::operator=(MemoryFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Result<MemoryFile> MemoryFile::create() {
    int fd = ::memfd_create("vantle-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return cannot_hold(errno);
    return MemoryFile(fd);
}

Result<void> MemoryFile::append(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero return sets no errno, so ENOSPC stands in for it.
        if (n <= 0) return cannot_hold(n < 0 ? errno : ENOSPC);
        done += std::size_t(n);
    }
    size_ += done;
    return {};
}

Result<int> MemoryFile::seal() {
    // Appending left the offset at the end; without the rewind a plain read() by the receiver
    // would find nothing.
    if (::lseek(fd_, 0, SEEK_SET) != 0 ||
        ::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return cannot_hold(errno);
    size_ = 0;
    return std::exchange(fd_, -1);
}

Result<std::string> MemoryFile::read_all() const {
    std::string out(size_, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        // pread leaves the file offset alone, so a later append() still writes at the end.
        ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return cannot_hold(n < 0 ? errno : EIO);
        got += std::size_t(n);
    }
    return out;
}

}  // namespace vantle::support

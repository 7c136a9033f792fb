#include "support/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace vantle::support {

namespace {

Error sys_error(const std::string& what, const std::filesystem::path& p) {
    return make_error(what + " " + p.string() + ": " + std::strerror(errno));
}

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::create(const std::filesystem::path& target, mode_t mode) {
    std::filesystem::path dir = target.parent_path();
    std::error_code ec;
    if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return make_error("cannot create " + dir.string() + ": " + ec.message());
        ::chmod(dir.c_str(), 0700);
    }
    // A name of its own per writer: two processes writing the same target never share a
    // temporary file.
    std::random_device rd;
    std::filesystem::path tmp = target;
    tmp += ".tmp-" + std::to_string(rd()) + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return sys_error("cannot create", tmp);
    return AtomicFileWriter(target, std::move(tmp), fd);
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_) {
    other.fd_ = -1;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
    fd_ = -1;
}

Result<void> AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) return make_error("cannot write " + target_.string() + ": the file is closed");
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Error e = sys_error("cannot write", temporary_);
            discard();
            return e;
        }
        done += std::size_t(n);
    }
    return {};
}

Result<void> AtomicFileWriter::commit() {
    if (fd_ < 0) return make_error("cannot write " + target_.string() + ": the file is closed");
    bool synced = ::fsync(fd_) == 0;
    int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 || !synced) {
        Error e = sys_error("cannot write", temporary_);
        ::unlink(temporary_.c_str());
        return e;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Error e = sys_error("cannot replace", target_);
        ::unlink(temporary_.c_str());
        return e;
    }
    // The rename itself is durable once the folder is flushed.
    std::filesystem::path dir = target_.parent_path();
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    auto file = VANTLE_TRY(AtomicFileWriter::create(target, mode));
    VANTLE_TRY_VOID(file.write(bytes));
    return file.commit();
}

}  // namespace vantle::support

/*
 * Puts new content under a file name in one step, built around a writer that owns a temporary file
 * and its descriptor. Data runs through open, put, flush and move_in in that order, and a failed
 * step closes and removes the temporary file at once. The public members wrap these steps with
 * worded errors, while the free functions drive them directly and tell the caller which step
 * failed. The conditional write adds a comparison with the target's present content on both sides
 * of the swap.
 */
#include "support/atomic_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace vantle::support {

namespace fs = std::filesystem;

namespace {

Error sys_error(const std::string& what, const fs::path& p, int code) {
    return make_error(what + " " + p.string() + ": " + system_text(code));
}

void sync_folder(const fs::path& dir) {
    // An empty parent_path() means the target is a bare name in the working directory, hence ".".
    // Failure to open or sync is ignored, because by then the rename has already happened.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Moves from onto to unless to exists. Falls back to link + unlink where the file system
// has no no-replace rename.
int rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two codes mean the flag is not supported here; any other, EEXIST among them, is the
    // real answer and goes back as it is.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link() fails with EEXIST when the new name is taken, so the fallback refuses an existing
    // target just as the rename does.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// The whole file at path; nullopt when there is none. Any other failure sets error.
std::optional<std::string> read_whole(const fs::path& path, int& error) {
    error = 0;
    // With O_NOFOLLOW a symbolic link at path fails with ELOOP, so it is reported as an error and
    // not as a missing file.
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
    // A read that failed midway gives no bytes at all, so a caller cannot compare against a
    // partial file.
    if (error != 0) return std::nullopt;
    return out;
}

WriteFailure failure(WriteFailure::Step step, int code) {
    return WriteFailure{step, code == 0 ? std::string() : system_text(code)};
}

}  // namespace

std::variant<AtomicFileWriter, int> AtomicFileWriter::open(const fs::path& target, const AtomicWrite& how) {
    fs::path dir = target.parent_path();
    if (how.create_folders && !dir.empty()) {
        std::error_code ec;
        if (!fs::exists(dir, ec)) {
            fs::create_directories(dir, ec);
            if (ec) return ec.value();
            ::chmod(dir.c_str(), 0700);
        }
    }
    fs::path tmp;
    if (how.temporary_name.empty()) {
        std::random_device rd;
        tmp = target;
        tmp += ".tmp-" + std::to_string(rd()) + std::to_string(::getpid());
    } else {
        tmp = dir / how.temporary_name;
    }
    // O_EXCL refuses a name that already exists. With a fixed temporary_name, a second writer
    // therefore gets EEXIST while the first one's file is there.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, how.mode);
    if (fd < 0) return errno;
    // A replaced file keeps who may read it.
    struct stat old;
    if (how.keep_mode && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    return AtomicFileWriter(target, std::move(tmp), fd);
}

Result<AtomicFileWriter> AtomicFileWriter::create(const fs::path& target, mode_t mode) {
    AtomicWrite how;
    how.mode = mode;
    auto opened = open(target, how);
    if (auto* code = std::get_if<int>(&opened)) return sys_error("cannot create", target, *code);
    return std::get<AtomicFileWriter>(std::move(opened));
}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(other.fd_),
      present_(other.present_) {
    // The source must give up both the descriptor and the file; otherwise its destructor would
    // close and unlink what the new writer still uses.
    other.fd_ = -1;
    other.present_ = false;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

// Can be called in any state and more than once: the two fields say what is left to release, and
// both are reset. After a successful move_in there is nothing left to do.
void AtomicFileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    if (present_) ::unlink(temporary_.c_str());
    fd_ = -1;
    present_ = false;
}

int AtomicFileWriter::put(std::string_view bytes) {
    if (fd_ < 0) return EBADF;
    while (!bytes.empty()) {
        // write() may take fewer bytes than offered. If 4 of 10 are taken, the view shrinks to the
        // last 6 and the loop goes on.
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because the close and unlink in discard() may overwrite it.
            int code = errno;
            discard();
            return code;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return 0;
}

int AtomicFileWriter::flush() {
    // A second flush after a good one answers 0, which lets move_in() call it again without harm;
    // a spent writer gets EBADF.
    if (fd_ < 0) return present_ ? 0 : EBADF;
    int code = ::fsync(fd_) == 0 ? 0 : errno;
    // The descriptor is closed even when the sync failed, and the first error of the two is the
    // one reported.
    if (::close(fd_) != 0 && code == 0) code = errno;
    fd_ = -1;
    if (code != 0) discard();
    return code;
}

int AtomicFileWriter::move_in(bool replace) {
    // The bytes must be on disk before the rename. In the other order, a crash could leave the
    // target's name on a file whose content was never stored.
    if (int code = flush(); code != 0) return code;
    int code = 0;
    if (replace) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) code = errno;
    } else {
        code = rename_no_replace(temporary_, target_);
    }
    if (code != 0) {
        discard();
        return code;
    }
    // The temporary name is gone now, so the destructor must not unlink it: another writer may
    // have taken the same name since.
    present_ = false;
    // The rename itself is durable once the folder is flushed.
    sync_folder(target_.parent_path());
    return 0;
}

Result<void> AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) return make_error("cannot write " + target_.string() + ": the file is closed");
    if (int code = put(bytes); code != 0) return sys_error("cannot write", temporary_, code);
    return {};
}

Result<void> AtomicFileWriter::commit() {
    if (fd_ < 0) return make_error("cannot write " + target_.string() + ": the file is closed");
    // Flushing here, ahead of move_in(), lets a disk error name the temporary file and a rename
    // error name the target.
    if (int code = flush(); code != 0) return sys_error("cannot write", temporary_, code);
    if (int code = move_in(true); code != 0) return sys_error("cannot replace", target_, code);
    return {};
}

Result<void> write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    auto file = VANTLE_TRY(AtomicFileWriter::create(target, mode));
    VANTLE_TRY_VOID(file.write(bytes));
    return file.commit();
}

std::optional<WriteFailure> write_atomically(const fs::path& target, std::string_view bytes,
                                             const AtomicWrite& how, bool exclusive) {
    auto opened = AtomicFileWriter::open(target, how);
    if (auto* code = std::get_if<int>(&opened)) return failure(WriteFailure::Step::create_temp, *code);
    auto& file = std::get<AtomicFileWriter>(opened);
    if (int code = file.put(bytes); code != 0) return failure(WriteFailure::Step::write, code);
    if (int code = file.flush(); code != 0) return failure(WriteFailure::Step::write, code);
    // A failed rename counts as target_exists only when the caller asked for exclusive and the
    // code is EEXIST; a plain replace reports every failure as write.
    if (int code = file.move_in(!exclusive); code != 0)
        return failure(exclusive && code == EEXIST ? WriteFailure::Step::target_exists
                                                   : WriteFailure::Step::write,
                       code);
    return std::nullopt;
}

std::optional<WriteFailure> write_if_unchanged(const fs::path& target, std::string_view bytes,
                                               const AtomicWrite& how, const StillSeen& still) {
    auto opened = AtomicFileWriter::open(target, how);
    if (auto* code = std::get_if<int>(&opened)) return failure(WriteFailure::Step::create_temp, *code);
    auto& file = std::get<AtomicFileWriter>(opened);
    if (int code = file.put(bytes); code != 0) return failure(WriteFailure::Step::write, code);
    if (int code = file.flush(); code != 0) return failure(WriteFailure::Step::write, code);
    int error = 0;
    const auto before = read_whole(target, error);
    // A target that cannot be read cannot be compared, so the write stops here with the target
    // untouched.
    if (error != 0) return failure(WriteFailure::Step::write, error);
    if (!still(before)) return failure(WriteFailure::Step::changed, 0);
    // There is nothing to exchange with when no file exists. One that appears after the read makes
    // the move fail with EEXIST, which is the same outside change the check looks for.
    if (!before) {
        if (int code = file.move_in(false); code != 0)
            return failure(code == EEXIST ? WriteFailure::Step::changed : WriteFailure::Step::write, code);
        return std::nullopt;
    }
    const fs::path& tmp = file.temporary_;
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        // The temporary name now holds what the target held at the instant of the exchange;
        // the writer removes it when it goes.
        const auto replaced = read_whole(tmp, error);
        // The second check covers the gap between the read and the exchange. Swapping back returns
        // the outside bytes to the target and our own to the temporary name, where the writer's
        // destructor removes them.
        if (error != 0 || !still(replaced)) {
            ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
            return failure(error != 0 ? WriteFailure::Step::write : WriteFailure::Step::changed, error);
        }
        sync_folder(target.parent_path());
        return std::nullopt;
    }
    // errno is still that of the exchange, since nothing else has run after it failed.
    if (errno != EINVAL && errno != ENOSYS) return failure(WriteFailure::Step::write, errno);
    // No exchange on this file system: the check just above is the last one.
    if (int code = file.move_in(true); code != 0) return failure(WriteFailure::Step::write, code);
    return std::nullopt;
}

}  // namespace vantle::support

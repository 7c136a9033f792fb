// The file-system bridge: the granted operations only (no remove, rename, copy, truncate
// or watch). Every path is resolved and checked against the scope first, and the operation
// then works on the resolved path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "bridges/bridges.hpp"
#include "bridges/file_serving.hpp"
#include "support/atomic_file.hpp"
#include "support/text_encoding.hpp"

namespace vantle::bridges {

namespace fs = std::filesystem;
using json::Json;

namespace {

struct PathArgs {
    // Kept as the page sent it: the error messages built below name this text, not the resolved
    // path.
    std::string path;
};
struct MkdirArgs {
    std::string path;
    // Absent means false: a single folder is made and its parent must exist.
    std::optional<bool> recursive;
};
struct WriteTextArgs {
    std::string path;
    std::string contents;
    // Absent means false: the contents replace the whole file.
    std::optional<bool> append;
    // Absent means true; false refuses a file that does not exist yet.
    std::optional<bool> create;
};

}  // namespace
}  // namespace vantle::bridges

// These specialisations must stand outside vantle::bridges and ahead of the first read_args call
// that uses them, which is why the namespace is closed above and opened again below. The quoted
// names are the JSON keys the page sends.
template <>
struct vantle::json::Record<vantle::bridges::PathArgs> {
    static constexpr std::string_view name = "PathArgs";
    static constexpr auto fields = std::make_tuple(field("path", &vantle::bridges::PathArgs::path));
};
template <>
struct vantle::json::Record<vantle::bridges::MkdirArgs> {
    static constexpr std::string_view name = "MkdirArgs";
    static constexpr auto fields =
        std::make_tuple(field("path", &vantle::bridges::MkdirArgs::path),
                        field("recursive", &vantle::bridges::MkdirArgs::recursive));
};
template <>
struct vantle::json::Record<vantle::bridges::WriteTextArgs> {
    static constexpr std::string_view name = "WriteTextArgs";
    static constexpr auto fields =
        std::make_tuple(field("path", &vantle::bridges::WriteTextArgs::path),
                        field("contents", &vantle::bridges::WriteTextArgs::contents),
                        field("append", &vantle::bridges::WriteTextArgs::append),
                        field("create", &vantle::bridges::WriteTextArgs::create));
};

namespace vantle::bridges {

namespace {

// Takes the error number as an argument so that it is read at the call, before the string building
// here can change errno. A result reads like "cannot stat notes.txt: No such file or directory".
Error os_error(std::string_view what, const std::string& path, int err) {
    return make_error(std::string(what) + " " + path + ": " + std::strerror(err));
}

// A file descriptor closed on every path out.
struct Fd {
    // A negative value means nothing is owned; LineReaders::open sets it when it takes the
    // descriptor over.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same number twice, and by the second time the number may belong to
    // another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Returns the raw bytes of a file the scope admits, in two passes: one up to the size fstat
// reports, then one for whatever lies beyond it.
Result<Bytes> read_whole(const ScopeStore& scopes, const std::string& path) {
    Fd f(VANTLE_TRY(open_for_reading(scopes, path)));
    struct stat st;
    if (::fstat(f.fd, &st) != 0) return os_error("cannot read", path, errno);
    // Read at the size the file has now; a file that grows meanwhile (or a /proc file, which
    // says 0) is read on to its end through a small buffer, never by doubling a large one.
    Bytes out(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(f.fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return os_error("cannot read", path, errno);
        // The file shrank since fstat. If it said 100000 bytes and 60000 came, the resize below
        // cuts off the 40000 zero bytes left in the buffer.
        if (n == 0) break;
        got += std::size_t(n);
    }
    out.resize(got);
    std::uint8_t more[65536];
    // For a file whose size has not changed, the first read here returns 0 and ends the loop.
    for (;;) {
        ssize_t n = ::read(f.fd, more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return os_error("cannot read", path, errno);
        if (n == 0) break;
        out.insert(out.end(), more, more + n);
    }
    return out;
}

// Line-by-line readers of read_text_file_lines, by resource id.
class LineReaders {
public:
    // Takes the descriptor over from the caller and returns the id that next expects. The reader
    // belongs to the given window, and next refuses it to others.
    std::uint64_t open(std::string window, Fd&& fd) {
        std::lock_guard lock(mu_);
        // Ids grow with each open, so the first key of the ordered map is the oldest reader. The
        // eviction below therefore drops that one and keeps the reader just added.
        std::uint64_t id = ++next_;
        auto& r = readers_[id];
        r.window = std::move(window);
        r.fd = fd.fd;
        // Ownership has passed to the map; without this the caller's Fd would close the descriptor
        // as it goes out of scope.
        fd.fd = -1;
        // A page that never finishes a reader must not exhaust descriptors.
        while (readers_.size() > kMaxOpen) close_locked(readers_.begin()->first);
        return id;
    }

    // Returns the next batch of lines and whether the file has ended. The lock is held across the
    // reads, so no other call can close or evict this reader while its descriptor and pending text
    // are in use.
    Result<Json> next(const std::string& window, std::uint64_t id) {
        std::lock_guard lock(mu_);
        auto it = readers_.find(id);
        if (it == readers_.end() || it->second.window != window)
            return make_error("unknown line reader " + std::to_string(id));
        Reader& r = it->second;
        Json lines = Json::array();
        std::size_t bytes = 0;
        bool done = false;
        // A batch ends at 1000 lines or once its lines hold 1 MiB. The limits are tested between
        // lines, so a single longer line is still delivered whole.
        while (lines.size() < 1000 && bytes < (std::size_t(1) << 20)) {
            // Lines already buffered are used up before the file is read again; one 64 KiB read
            // can hold many of them.
            auto nl = r.pending.find('\n');
            if (nl != std::string::npos) {
                std::string line = r.pending.substr(0, nl);
                // Drops one carriage return, so "a\r\n" and "a\n" both give "a".
                if (!line.empty() && line.back() == '\r') line.pop_back();
                bytes += line.size();
                lines.push_back(std::move(line));
                r.pending.erase(0, nl + 1);
                continue;
            }
            char buf[65536];
            ssize_t n = ::read(r.fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Saved first, because closing the descriptor may change errno. The reader is gone
                // after a failed read, and a later call with this id gets the "unknown line
                // reader" error.
                int err = errno;
                close_locked(id);
                return make_error(std::string("cannot read: ") + std::strerror(err));
            }
            if (n == 0) {
                // Text after the last newline is a line of its own: "a\nb" gives "a" and "b",
                // while "a\n" gives just "a", with no empty line after it.
                if (!r.pending.empty()) lines.push_back(std::move(r.pending));
                done = true;
                break;
            }
            r.pending.append(buf, std::size_t(n));
        }
        // The reader closes itself at the end of the file, not when a batch fills up. A file of
        // exactly 1000 newline-ended lines gives 1000 lines with done false, then an empty batch
        // with done true.
        if (done) close_locked(id);
        return Json{{"lines", std::move(lines)}, {"done", done}};
    }

private:
    // Counted over all windows together: opening a 65th reader closes the one with the lowest id.
    static constexpr std::size_t kMaxOpen = 64;
    struct Reader {
        std::string window;
        int fd = -1;
        // Bytes read from the file but not yet returned as lines; they carry over to the next
        // batch.
        std::string pending;
    };
    // The caller must hold mu_. An id that is no longer in the map is ignored.
    void close_locked(std::uint64_t id) {
        auto it = readers_.find(id);
        if (it == readers_.end()) return;
        ::close(it->second.fd);
        readers_.erase(it);
    }
    std::mutex mu_;
    std::map<std::uint64_t, Reader> readers_;
    std::uint64_t next_ = 0;
};

}  // namespace

// The scope check comes first and gives the resolved path to open. On success the caller owns the
// descriptor and must close it; a failure is worded with the path as given, such as "cannot read
// /tmp/x: not a regular file".
Result<int> open_for_reading(const ScopeStore& scopes, const std::string& path) {
    auto resolved = VANTLE_TRY(scopes.check(ScopeKind::Fs, path));
    auto fd = open_regular_file(resolved);
    if (!fd.ok()) return make_error("cannot read " + path + ": " + fd.error().message);
    return fd;
}

namespace {

// Whole milliseconds since the epoch: the integer division drops the rest, so 1 s and 234567891 ns
// give 1234.
double ms(const struct timespec& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_nsec / 1000000); }

}  // namespace

// Builds the operation table. The lambdas hold shared pointers, so the scope store and the line
// readers live as long as the operations that use them.
Bridge fs_bridge(std::shared_ptr<ScopeStore> scopes) {
    Bridge b;
    b.name = "fs";
    auto readers = std::make_shared<LineReaders>();
    // For the operations that work on a path; those that read file contents go through
    // open_for_reading, which makes the same check itself.
    auto checked = [scopes](const std::string& path) { return scopes->check(ScopeKind::Fs, path); };

    b.ops.push_back({"read_file", OpThread::Blocking, sync_op([scopes](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<PathArgs>(call));
                         return IpcValue{VANTLE_TRY(read_whole(*scopes, a.path))};
                     })});
    // The page decodes the text (invalid UTF-8 becomes U+FFFD there, as in a browser).
    b.ops.push_back(
        {"read_text_file", OpThread::Blocking, sync_op([scopes](const BridgeCall& call) -> IpcResult {
             auto a = VANTLE_TRY(read_args<PathArgs>(call));
             return IpcValue{VANTLE_TRY(read_whole(*scopes, a.path))};
         })});
    // The encoding of a text's bytes, which the page sends (a sample of a file, a feed or a
    // page it holds): a label for its TextDecoder, or null when nothing fits.
    b.ops.push_back({"detect_encoding", OpThread::Worker, sync_op([](const BridgeCall& call) -> IpcResult {
                         // The payload is the sample itself, not JSON arguments. No file is
                         // touched here, so there is no path to check.
                         const auto* bytes = std::get_if<Bytes>(&call.payload);
                         if (bytes == nullptr) return make_error("expected a bytes payload");
                         auto found = text::detect_encoding(*bytes);
                         return IpcValue{found ? Json(found->label) : Json(nullptr)};
                     })});
    // Opens the file and answers with the reader's id, leaving the reading to
    // read_text_file_lines_next. That one may wait on the disk and so runs on the blocking pool.
    b.ops.push_back({"read_text_file_lines", OpThread::Worker,
                     sync_op([scopes, readers](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<PathArgs>(call));
                         Fd f(VANTLE_TRY(open_for_reading(*scopes, a.path)));
                         return IpcValue{Json(readers->open(call.window, std::move(f)))};
                     })});
    b.ops.push_back({"read_text_file_lines_next", OpThread::Blocking,
                     sync_op([readers](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<ResourceArgs>(call));
                         return IpcValue{VANTLE_TRY(readers->next(call.window, a.rid))};
                     })});
    b.ops.push_back({"exists", OpThread::Worker, sync_op([checked](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<PathArgs>(call));
                         auto path = VANTLE_TRY(checked(a.path));
                         struct stat st;
                         // Any failure of stat counts as false, including a parent folder that may
                         // not be searched.
                         return IpcValue{Json(::stat(path.c_str(), &st) == 0)};
                     })});
    b.ops.push_back({"stat", OpThread::Worker, sync_op([checked](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<PathArgs>(call));
                         auto path = VANTLE_TRY(checked(a.path));
                         struct stat st;
                         if (::stat(path.c_str(), &st) != 0) return os_error("cannot stat", a.path, errno);
                         // stat follows links, so the answer describes a target and isSymlink is
                         // false. struct stat has no creation time, hence the null birthtime. mode
                         // keeps the file type bits: a regular file with 0644 gives 33188, which
                         // is octal 100644.
                         return IpcValue{Json{{"isFile", S_ISREG(st.st_mode)},
                                              {"isDirectory", S_ISDIR(st.st_mode)},
                                              {"isSymlink", false},
                                              {"size", std::uint64_t(st.st_size)},
                                              {"mtime", ms(st.st_mtim)},
                                              {"atime", ms(st.st_atim)},
                                              {"birthtime", nullptr},
                                              {"readonly", ::access(path.c_str(), W_OK) != 0},
                                              {"mode", std::uint32_t(st.st_mode)}}};
                     })});
    b.ops.push_back({"read_dir", OpThread::Worker, sync_op([checked](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<PathArgs>(call));
                         auto path = VANTLE_TRY(checked(a.path));
                         DIR* d = ::opendir(path.c_str());
                         if (d == nullptr) return os_error("cannot read folder", a.path, errno);
                         Json out = Json::array();
                         while (dirent* e = ::readdir(d)) {
                             std::string name = e->d_name;
                             if (name == "." || name == "..") continue;
                             struct stat st;
                             // Looks at the entry itself to detect a link; the second call follows
                             // it to learn the target's kind. A link to a folder is both isSymlink
                             // and isDirectory, and a dangling link is isSymlink alone. st is
                             // tested only after a call succeeded, as it is unset otherwise.
                             bool link = ::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                         S_ISLNK(st.st_mode);
                             bool ok = ::fstatat(dirfd(d), e->d_name, &st, 0) == 0;
                             out.push_back(Json{{"name", name},
                                                {"isDirectory", ok && S_ISDIR(st.st_mode)},
                                                {"isFile", ok && S_ISREG(st.st_mode)},
                                                {"isSymlink", link}});
                         }
                         ::closedir(d);
                         return IpcValue{std::move(out)};
                     })});
    b.ops.push_back({"mkdir", OpThread::Worker, sync_op([checked](const BridgeCall& call) -> IpcResult {
                         auto a = VANTLE_TRY(read_args<MkdirArgs>(call));
                         auto path = VANTLE_TRY(checked(a.path));
                         std::error_code ec;
                         // The two ways differ on a folder that already exists: create_directories
                         // accepts it, while mkdir fails with EEXIST.
                         if (a.recursive.value_or(false)) {
                             fs::create_directories(path, ec);
                             if (ec)
                                 return make_error("cannot create folder " + a.path + ": " + ec.message());
                         } else if (::mkdir(path.c_str(), 0755) != 0) {
                             return os_error("cannot create folder", a.path, errno);
                         }
                         return null_result();
                     })});
    b.ops.push_back(
        {"write_text_file", OpThread::Blocking, sync_op([checked](const BridgeCall& call) -> IpcResult {
             auto a = VANTLE_TRY(read_args<WriteTextArgs>(call));
             auto path = VANTLE_TRY(checked(a.path));
             bool create = a.create.value_or(true);
             struct stat st;
             bool exists = ::stat(path.c_str(), &st) == 0;
             if (!exists && !create) return os_error("cannot write", a.path, ENOENT);
             // Refused here for both ways of writing, so the page gets the same message whether it
             // appends or replaces.
             if (exists && S_ISDIR(st.st_mode)) return os_error("cannot write", a.path, EISDIR);
             if (!a.append.value_or(false)) {
                 // A whole-file write replaces the old file only once the new one is complete.
                 std::error_code ec;
                 // Missing parent folders are not created. exists answers false both for a missing
                 // folder and for a failed lookup; ec is set just for the latter, so a missing one
                 // is reported as ENOENT.
                 if (!fs::exists(path.parent_path(), ec))
                     return os_error("cannot write", a.path, ec ? ec.value() : ENOENT);
                 // Passes on the old file's permission bits so that replacing it need not change
                 // them; the mask strips the file type, turning octal 100600 into 0600. A new file
                 // gets 0644.
                 auto r =
                     support::write_file_atomically(path, a.contents, exists ? (st.st_mode & 07777) : 0644);
                 if (!r.ok()) return make_error("cannot write " + a.path + ": " + r.error().message);
                 return null_result();
             }
             // O_APPEND puts each write at the file's current end, even if another process has
             // added to it. With create false, O_CREAT is left out, so a file deleted since the
             // stat above gives an error instead of coming back.
             Fd f(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0),
                         0644));
             if (f.fd < 0) return os_error("cannot write", a.path, errno);
             std::size_t done = 0;
             // write may take fewer bytes than asked, so the loop goes on from where it stopped.
             // After an error, the part already written stays in the file. Empty contents skip the
             // loop, though the open above may have created the file.
             while (done < a.contents.size()) {
                 ssize_t n = ::write(f.fd, a.contents.data() + done, a.contents.size() - done);
                 if (n < 0 && errno == EINTR) continue;
                 if (n < 0) return os_error("cannot write", a.path, errno);
                 done += std::size_t(n);
             }
             return null_result();
         })});
    return b;
}

}  // namespace vantle::bridges

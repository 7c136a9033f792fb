// Writes that never leave a half-written file behind: the bytes go to a temporary file
// beside the target, are flushed to disk, and replace the target by rename; the folder is
// flushed after, and a failed write removes its temporary file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <sys/types.h>

#include "support/result.hpp"

namespace vantle::support {

// How an atomic write names and creates its file.
struct AtomicWrite {
    mode_t mode = 0644;  // a new file's permission bits, before the process mask
    // A replaced target keeps its own permission bits.
    bool keep_mode = false;
    // The temporary file's name beside the target; empty: the target's name with a suffix of
    // its own per writer, so that two processes writing one target never share it.
    std::string temporary_name;
    // Missing parent folders are made (mode 0700); otherwise their absence fails the write.
    bool create_folders = true;
};

// A failed write of write_atomically or write_if_unchanged.
struct WriteFailure {
    enum class Step { create_temp, write, target_exists, changed };
    Step step;
    std::string text;  // the system's error text; empty for changed
};

// A file written piece by piece (a download, say) that appears under its name only when
// committed whole. Dropped uncommitted, it leaves nothing behind.
class AtomicFileWriter {
public:
    static Result<AtomicFileWriter> create(const std::filesystem::path& target, mode_t mode = 0644);

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    Result<void> write(std::string_view bytes);
    // Flushes the bytes and replaces the target; the writer is spent afterwards.
    Result<void> commit();

private:
    friend std::optional<WriteFailure> write_atomically(const std::filesystem::path&, std::string_view,
                                                        const AtomicWrite&, bool);
    friend std::optional<WriteFailure>
    write_if_unchanged(const std::filesystem::path&, std::string_view, const AtomicWrite&,
                       const std::function<bool(const std::optional<std::string>&)>&);

    AtomicFileWriter(std::filesystem::path target, std::filesystem::path temporary, int fd)
        : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd), present_(true) {}
    // The writer, or the errno of its failure.
    static std::variant<AtomicFileWriter, int> open(const std::filesystem::path& target,
                                                    const AtomicWrite& how);
    // Each answers 0 or the errno of its failure, after which the writer is spent.
    int put(std::string_view bytes);
    int flush();                // synced and closed; the temporary file stays until moved in
    int move_in(bool replace);  // without replace, EEXIST when a target exists
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;           // -1 once flushed, discarded or moved from
    bool present_ = false;  // the temporary file is still ours to remove
};

// The whole text at once, through AtomicFileWriter.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   mode_t mode = 0644);

// The whole text at once, the failure said by its step. With exclusive, a target that exists
// by the time of the rename is left alone (target_exists). On failure the target is unchanged.
std::optional<WriteFailure> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                             const AtomicWrite& how, bool exclusive);

// Whether the bytes now at a write's target (nullopt: no file) are still the ones its writer
// last saw.
using StillSeen = std::function<bool(const std::optional<std::string>& bytes)>;

// write_atomically for a write that must not overwrite an outside change: the target takes
// the bytes only while still() holds for what it holds. The check runs just before an atomic
// exchange and again on the bytes exchanged out; when a write slipped in between, those go
// back in place. A missing target is only created, never replacing one that appeared. Fails
// with changed when the check does not hold; the target is then as the outside writer left it.
std::optional<WriteFailure> write_if_unchanged(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWrite& how, const StillSeen& still);

}  // namespace vantle::support

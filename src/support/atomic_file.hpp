// Writes that never leave a half-written file behind: the bytes go to a temporary file
// beside the target, are flushed to disk, and replace the target by rename.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "support/result.hpp"

namespace vantle::support {

// A file written piece by piece (a download, say) that appears under its name only when
// committed whole. Dropped uncommitted, it leaves nothing behind.
class AtomicFileWriter {
public:
    // Creates missing parent folders (mode 0700 for folders it creates).
    static Result<AtomicFileWriter> create(const std::filesystem::path& target, mode_t mode = 0644);

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    Result<void> write(std::string_view bytes);
    // Flushes the bytes and replaces the target; the writer is spent afterwards.
    Result<void> commit();

private:
    AtomicFileWriter(std::filesystem::path target, std::filesystem::path temporary, int fd)
        : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;  // -1 once committed, discarded or moved from
};

// The whole text at once, through AtomicFileWriter.
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   mode_t mode = 0644);

}  // namespace vantle::support

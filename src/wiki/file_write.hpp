// Whole-file saves of pages and topic documents that never leave a partial file: the bytes
// go to a hidden temporary sibling, reach the disk, and then take the target's name.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::wiki {

// Numbers the temporary files of this process; with the process id in the name and the
// exclusive creation, concurrent writers never share one.
extern std::atomic<unsigned long long> NEXT_WRITE;

struct WriteFailure {
    enum class Step { create_temp, write, target_exists };
    Step step;
    std::string text;  // the system's error text
};

// Writes bytes to "{temp_prefix}{pid}-{n}.tmp" beside target, syncs it, and renames it onto
// target. An existing target keeps its permission bits. With exclusive, a target that exists
// by the time of the rename is left alone (target_exists). On failure the temporary file is
// removed and target is unchanged.
std::optional<WriteFailure> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                             std::string_view temp_prefix, bool exclusive);

}  // namespace vantle::wiki

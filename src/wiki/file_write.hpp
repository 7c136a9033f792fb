// Whole-file saves of pages and topic documents that never leave a partial file: the bytes
// go to a hidden temporary sibling, reach the disk, and then take the target's name.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vantle::wiki {

// The temporary-name prefixes of page saves (CLAUDE.md included) and of topic-document saves.
inline constexpr std::string_view kPageWritePrefix = ".page-write-";
inline constexpr std::string_view kTopicWritePrefix = ".topic-write-";

// Numbers the temporary files of this process; with the process id in the name and the
// exclusive creation, concurrent writers never share one.
extern std::atomic<unsigned long long> NEXT_WRITE;

struct WriteFailure {
    enum class Step { create_temp, write, target_exists, changed };
    Step step;
    std::string text;  // the system's error text
};

// Writes bytes to "{temp_prefix}{pid}-{n}.tmp" beside target, syncs it, and renames it onto
// target. An existing target keeps its permission bits. With exclusive, a target that exists
// by the time of the rename is left alone (target_exists). On failure the temporary file is
// removed and target is unchanged.
std::optional<WriteFailure> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                             std::string_view temp_prefix, bool exclusive);

// Whether the bytes now at a save's target (nullopt: no file) are still the ones its saver
// last saw.
using StillSeen = std::function<bool(const std::optional<std::string>& bytes)>;

// write_atomically for a save that must not overwrite an outside change: the target takes
// the bytes only while still() holds for what it holds. The check runs just before an atomic
// exchange and again on the bytes exchanged out; when a write slipped in between, those go
// back in place. A missing target is only created, never replacing one that appeared. Fails
// with changed when the check does not hold; the target is then as the outside writer left it.
std::optional<WriteFailure> write_if_unchanged(const std::filesystem::path& target, std::string_view bytes,
                                               std::string_view temp_prefix, const StillSeen& still);

// The writer's process id when name is one of those temporary files: a prefix above, then
// "{pid}-{n}.tmp" in decimal digits.
std::optional<pid_t> temp_writer(std::string_view name);

// A temporary file of a save that was cut short (its writer crashed or was killed) and will
// never be renamed: its writer is no longer alive, or its id now belongs to a process running
// another program. A save in progress is never one.
bool is_abandoned_write(std::string_view name);

}  // namespace vantle::wiki

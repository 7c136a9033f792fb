// Whole-file saves of pages and topic documents that never leave a partial file: the bytes
// go to a hidden temporary sibling, reach the disk, and then take the target's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

#include "support/atomic_file.hpp"

namespace vantle::wiki {

// The temporary-name prefixes of page saves (CLAUDE.md included) and of topic-document saves.
inline constexpr std::string_view kPageWritePrefix = ".page-write-";
inline constexpr std::string_view kTopicWritePrefix = ".topic-write-";

using support::StillSeen;
using support::WriteFailure;

// support::write_atomically to "{temp_prefix}{pid}-{n}.tmp" beside target, the folder being
// there already. An existing target keeps its permission bits unless exclusive.
std::optional<WriteFailure> write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                             std::string_view temp_prefix, bool exclusive);

// support::write_if_unchanged, with the temporary file named as above.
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

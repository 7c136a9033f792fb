// The repository's index lock that a process which is no longer running left behind (a
// git that crashed or was killed, ours or another program's): while it stays, every later
// add and commit fails on it, so history would stop for good.
#pragma once

#include <filesystem>

namespace vantle::wiki {

// Whether some process may be using the lock: one that has it open (git, or a program
// with a git library), or a git process working in root (its working folder, one of its
// arguments or its repository variables lie in root), or a git process that cannot be
// looked into. Reads /proc; blocks briefly.
bool index_lock_in_use(const std::filesystem::path& lock, const std::filesystem::path& root);

// Removes root's .git/index.lock when nothing uses it; true when it did. A lock that was
// replaced while it was being checked stays.
bool remove_left_index_lock(const std::filesystem::path& root);

}  // namespace vantle::wiki

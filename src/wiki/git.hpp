// Version control of the knowledge-base folder: git run as a child process, and the
// best-effort commit step after every change.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace vantle::wiki {

// Long enough for `add -A` over a large folder and the user's own hooks; short enough that
// a git waiting on something that never comes (a passphrase prompt, a stuck hook) gives the
// folder commands back.
inline constexpr std::chrono::milliseconds kGitTimeLimit{30'000};

// The committer address of every commit: fixed, e-mail form, never routed anywhere.
inline constexpr std::string_view kCommitterEmail = "wiki@localhost";

// Runs `git args...` in dir with no input and no prompts, in an environment cleared of the
// variables that would point it at another repository or identity. Blocks: never call it on
// the GTK main thread. The trimmed stdout, or the trimmed stderr of a failure.
Result<std::string> run_git(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            std::chrono::milliseconds time_limit = kGitTimeLimit);

// Records every pending change in the folder under message: init when there is no
// repository yet, add -A, commit. A failed step is logged ("[wiki] git ... 跳过: ...") and
// answered as "git {step}: {text}": history was not recorded, and the next commit that
// goes through records the change. Nothing to record is no failure. One commit at a time
// in the whole process, so two commands never race for the index lock; an index lock that
// no running process uses (a git that crashed or was killed left it) is removed first, so
// history never stops for good. The temporary files of saves are kept out of history (the
// repository's exclude file names them).
Result<void> git_commit(const std::filesystem::path& root, std::string_view message,
                        std::chrono::milliseconds time_limit = kGitTimeLimit);

// What a change that commits leaves to be told once the change itself is in place: why
// history has not recorded it (git_commit's error), or none when it has, when it needed no
// commit, or when there was nothing to record.
using HistoryGap = std::optional<std::string>;

}  // namespace vantle::wiki

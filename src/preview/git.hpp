// git as a child process, for the preview module.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/result.hpp"

namespace vantle::preview {

// git with the arguments in dir: its trimmed stdout, or its trimmed stderr (else
// "git {args} 失败") when it fails; "git 调用失败: {}" when it cannot start.
Result<std::string> run_git(const std::vector<std::string>& args, const std::filesystem::path& dir);

// git run only for its exit status; the error is the system's text when it cannot start.
Result<process::Outcome> git_exit_status(const std::vector<std::string>& args,
                                         const std::filesystem::path& dir);

// The top-level directory of the worktree holding start.
Result<std::string> worktree_toplevel(const std::filesystem::path& start);

}  // namespace vantle::preview

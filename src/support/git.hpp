// git as a child process (through the process runner: no shell, stdin at end of file,
// bounded in time), with the one rule for what a run answers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/result.hpp"

namespace vantle::git {

// Runs `git args...` in dir (options.cwd is replaced by dir). The trimmed stdout; else
// "git 调用失败: {}" when git cannot start, "git {args} 超时" when it ran out of time, its
// trimmed stderr when it failed, or "git {args} 失败" when that stderr is empty. Output is
// read as lossy UTF-8. Blocks: never on the GTK main thread.
Result<std::string> run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        process::Options options = {});

}  // namespace vantle::git

// git as a child process (through the process runner: no shell, stdin at end of file,
// bounded in time), with the one rule for what a run answers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/result.hpp"

namespace vantle::git {

// Runs `git args...` in dir (options.cwd is replaced by dir) and says how it ended; the
// error is the system's text when git cannot start. Blocks: never on the GTK main thread.
Result<process::Outcome> run_outcome(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                     process::Options options = {});

// What a run answers: the trimmed stdout; else "git 调用失败: {}" when git could not start,
// "git {args} 超时" when it ran out of time, its trimmed stderr when it failed, or
// "git {args} 失败" when that stderr is empty. Output is read as lossy UTF-8.
Result<std::string> answer(const Result<process::Outcome>& ran, const std::vector<std::string>& args);

// run_outcome, answered.
Result<std::string> run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        process::Options options = {});

}  // namespace vantle::git

// Child processes (git, ffmpeg): started from an argument vector without a shell, stdin at
// end of file, stdout and stderr captured, bounded in time. Blocks the calling thread, so
// never call it on the GTK main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace vantle::process {

struct Options {
    // Working directory of the child; the caller's own when absent.
    std::optional<std::filesystem::path> cwd;
    // Variables removed from the inherited environment, then variables set (or replaced).
    std::vector<std::string> unset_env;
    std::vector<std::pair<std::string, std::string>> set_env;
    // When it runs out the whole process group is killed and the outcome says timed_out.
    std::optional<std::chrono::milliseconds> time_limit;
};

struct Outcome {
    std::string out;                 // raw bytes of stdout
    std::string err;                 // raw bytes of stderr
    std::optional<int> exit_code;    // set when the process exited normally
    std::optional<int> term_signal;  // set when a signal ended it
    bool timed_out = false;

    bool success() const { return exit_code == 0; }
};

// argv[0] is looked up on PATH. Fails only when the process cannot be started; the error
// is the system's own text ("No such file or directory").
Result<Outcome> run(const std::vector<std::string>& argv, const Options& options = {});

}  // namespace vantle::process

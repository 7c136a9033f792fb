/*
 * Starts git through the process runner and turns the outcome into text or an error message.
 * Running and answering are separate steps, so a caller can look at the raw outcome first and
 * still word its failure the same way.
 */
#include "support/git.hpp"

#include "support/utf8.hpp"

namespace vantle::git {

namespace {

// For messages only: arguments are joined without quoting, so one that contains a space looks like
// two.
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ' ';
        out += a;
    }
    return out;
}

std::string trimmed_text(std::string_view bytes) {
    return std::string(utf8::trim(utf8::decode_lossy(bytes)));
}

}  // namespace

Result<process::Outcome> run_outcome(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                     process::Options options) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = dir;
    return process::run(argv, options);
}

Result<std::string> answer(const Result<process::Outcome>& ran, const std::vector<std::string>& args) {
    // The order matters: the outcome can be read only when the run started, and a timeout is
    // reported as such before the exit is looked at.
    if (!ran.ok()) return make_error("git 调用失败: " + ran.error().message);
    if (ran->timed_out) return make_error("git " + joined(args) + " 超时");
    if (ran->success()) return trimmed_text(ran->out);
    std::string err = trimmed_text(ran->err);
    if (!err.empty()) return make_error(std::move(err));
    return make_error("git " + joined(args) + " 失败");
}

Result<std::string> run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                        process::Options options) {
    return answer(run_outcome(dir, args, std::move(options)), args);
}

}  // namespace vantle::git

#include <chrono>
#include <system_error>

#include "preview/git.hpp"
#include "preview/preview.hpp"
#include "support/utf8.hpp"

namespace vantle::preview {

namespace {

// A hook or a lock wait that never ends must not hold the sync lane for ever.
constexpr std::chrono::seconds kGitTimeLimit{120};

std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) {
        if (!out.empty()) out += ' ';
        out += a;
    }
    return out;
}

std::string trimmed_text(std::string_view bytes) { return std::string(utf8::trim(utf8::decode_lossy(bytes))); }

}  // namespace

Result<process::Outcome> git_exit_status(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    process::Options options;
    options.cwd = dir;
    options.time_limit = kGitTimeLimit;
    return process::run(argv, options);
}

Result<std::string> run_git(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    auto ran = git_exit_status(args, dir);
    if (!ran.ok()) return make_error("git 调用失败: " + ran.error().message);
    if (ran->timed_out) return make_error("git " + joined(args) + " 超时");
    if (ran->success()) return trimmed_text(ran->out);
    std::string err = trimmed_text(ran->err);
    if (!err.empty()) return make_error(std::move(err));
    return make_error("git " + joined(args) + " 失败");
}

Result<std::filesystem::path> current_directory() {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (ec) return make_error("读取当前目录失败: " + ec.message());
    return dir;
}

Result<std::string> worktree_toplevel(const std::filesystem::path& start) {
    return run_git({"rev-parse", "--show-toplevel"}, start);
}

}  // namespace vantle::preview

/*
 * Moves the preview worktree to the tip of another branch and tells whether the native sources
 * differ between the two commits. switch_branch runs its checks first: the right worktree, a valid
 * name, no uncommitted changes, an existing branch. Only then does it check out, so a refusal
 * leaves the worktree as it was.
 */
#include "preview/git.hpp"
#include "preview/preview.hpp"

namespace vantle::preview {

namespace {

// The first five lines of the (trimmed) status output.
std::string first_lines(std::string_view text, int count) {
    std::string out;
    // Lines past count are dropped without a mark, and the result has no newline at its end.
    for (int i = 0; i < count && !text.empty(); ++i) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (i > 0) out += '\n';
        out += line;
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace

bool is_valid_branch_name(std::string_view name) {
    // A leading "-" would let git read the name as an option.
    if (name.empty() || name.front() == '-') return false;
    // Stricter than git itself: a legal branch name such as "fix#1" is refused.
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '/' || c == '_';
        if (!ok) return false;
    }
    return true;
}

Result<SwitchResult> switch_branch(const std::filesystem::path& start, std::string_view branch) {
    auto top = VANTLE_TRY(worktree_toplevel(start));
    if (!is_preview_worktree(top)) return make_error("当前不是预览 worktree，禁止切换");
    // Checked before the name reaches any git command line.
    if (!is_valid_branch_name(branch)) return make_error("非法分支名: " + std::string(branch));
    const std::string name(branch);

    auto status = VANTLE_TRY(run_git({"status", "--porcelain"}, top));
    if (!status.empty())
        return make_error("_preview 有未提交改动，请先去终端处理后再切换：\n" + first_lines(status, 5));

    // The full ref path makes this match local branches only; a tag or a commit id of that name
    // does not pass.
    auto exists = git_exit_status({"show-ref", "--verify", "-q", "refs/heads/" + name}, top);
    if (!exists.ok()) return make_error("git 调用失败: " + exists.error().message);
    // Tested before success, so a slow git is not reported as a missing branch.
    if (exists->timed_out) return make_error("git show-ref --verify -q refs/heads/" + name + " 超时");
    if (!exists->success()) return make_error("分支不存在: " + name);

    // Has to be read before the checkout moves HEAD, as the diff below needs both ends.
    auto old_head = VANTLE_TRY(run_git({"rev-parse", "HEAD"}, top));
    // Detached, so the branch can be checked out in another worktree at the same time and its ref
    // is not held here.
    VANTLE_TRY(run_git({"checkout", "--detach", name}, top));
    // From here on a failure leaves the worktree on the new commit.
    auto new_head = VANTLE_TRY(run_git({"rev-parse", "HEAD"}, top));
    SwitchResult result;
    result.new_sha = VANTLE_TRY(run_git({"rev-parse", "--short", "HEAD"}, top));

    auto diff =
        git_exit_status({"diff", "--quiet", old_head, new_head, "--", std::string(kNativeSourceDir)}, top);
    if (!diff.ok()) return make_error("git diff 调用失败: " + diff.error().message);
    // With --quiet, git diff exits with 0 for no difference and 1 for some; other codes mean the
    // diff itself failed.
    if (diff->exit_code == 0) result.native_changed = false;
    else if (diff->exit_code == 1) result.native_changed = true;
    else return make_error("检测 " + std::string(kNativeSourceDir) + " 是否变更失败");
    return result;
}

json::Json to_json(const SwitchResult& result) {
    return {{"nativeChanged", result.native_changed}, {"newSha", result.new_sha}};
}

}  // namespace vantle::preview

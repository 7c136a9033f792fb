/*
 * Collects the state of a git checkout and turns it into JSON. git_state finds the top of the
 * worktree, runs its other git commands there, and stops at the first one that fails. The branch
 * list comes back as separated text, which parse_branches cuts into records while looking for the
 * branch that stands on HEAD's commit. The parsing helpers are pure functions over string views,
 * so the text they are given must outlive the views.
 */
#include <charconv>

#include "preview/git.hpp"
#include "preview/preview.hpp"

namespace vantle::preview {

namespace {

// Must stay the same byte as the one written into the format string in git_state.
constexpr std::string_view kSeparator = "\x1F";

// An optional sign, then digits only; anything else (or out of range) is 0.
std::int64_t parse_seconds(std::string_view s) {
    std::string_view digits = s;
    // from_chars accepts a minus but no plus, so "+5" loses its sign in s as well, while "-5"
    // keeps it there and only digits skips it.
    if (!s.empty() && s.front() == '+') s = digits = s.substr(1);
    else if (!s.empty() && s.front() == '-') digits = s.substr(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Reached with digits only, so what fails here is a number too large or too small for 64 bits.
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    return value;
}

// "a\r\nb\n" gives "a" and "b": the last newline adds no empty line, but an empty line in the
// middle is kept.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

}  // namespace

// Empty and "." components are skipped, so "/r/.claude//worktrees/./_preview/" matches; ".." is
// not resolved.
bool is_preview_worktree(std::string_view top) {
    std::vector<std::string_view> parts;
    while (!top.empty()) {
        auto slash = top.find('/');
        auto part = top.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        top.remove_prefix(slash + 1);
    }
    std::size_t n = parts.size();
    // The size test comes first, since n - 3 would wrap round for a shorter path.
    return n >= 3 && parts[n - 3] == ".claude" && parts[n - 2] == "worktrees" && parts[n - 1] == "_preview";
}

// Field order is name, full id, short id, commit seconds, subject. The subject comes last because
// it is free text and may itself hold the separator.
std::vector<BranchInfo> parse_branches(std::string_view list, std::string_view head_id,
                                       std::optional<std::string>& current) {
    std::vector<BranchInfo> branches;
    std::optional<std::string> main_match, first_match;
    for (auto line : split_lines(list)) {
        // At most five fields; the subject keeps any further separators.
        std::string_view fields[5];
        for (int i = 0; i < 5; ++i) {
            if (i == 4) {
                fields[i] = line;
                break;
            }
            auto sep = line.find(kSeparator);
            fields[i] = line.substr(0, sep);
            if (sep == std::string_view::npos) {
                // A short line leaves its remaining fields empty; the branch is still listed, with
                // time 0 if that field is missing.
                line = {};
                break;
            }
            line.remove_prefix(sep + kSeparator.size());
        }
        BranchInfo b{std::string(fields[0]), std::string(fields[2]), std::string(fields[4]),
                     parse_seconds(fields[3])};
        // Compares commits, not HEAD's own ref, because switch_branch detaches HEAD and it then
        // names no branch.
        if (fields[1] == head_id) {
            if (b.name == "main") main_match = b.name;
            else if (!first_match) first_match = b.name;
        }
        branches.push_back(std::move(b));
    }
    // With "dev" and "main" both on HEAD's commit, "main" is chosen even if "dev" is listed first.
    // The caller's value is overwritten also when nothing matched.
    current = main_match ? main_match : first_match;
    return branches;
}

Result<PreviewGitState> git_state(const std::filesystem::path& start) {
    auto top = VANTLE_TRY(worktree_toplevel(start));
    PreviewGitState state;
    state.is_preview = is_preview_worktree(top);
    state.head_sha = VANTLE_TRY(run_git({"rev-parse", "--short", "HEAD"}, top));
    auto head_id = VANTLE_TRY(run_git({"rev-parse", "HEAD"}, top));
    // Porcelain status prints nothing for an unchanged tree; by default untracked files count as
    // changes too.
    state.dirty = !VANTLE_TRY(run_git({"status", "--porcelain"}, top)).empty();
    std::string format = "--format=%(refname:short)\x1F%(objectname)\x1F%(objectname:short)\x1F%("
                         "committerdate:unix)\x1F%(subject)";
    auto list = VANTLE_TRY(run_git({"for-each-ref", "refs/heads", "--sort=-committerdate", format}, top));
    state.branches = parse_branches(list, head_id, state.current_branch);
    return state;
}

json::Json to_json(const PreviewGitState& state) {
    json::Json branches = json::Json::array();
    for (const auto& b : state.branches)
        branches.push_back(
            {{"name", b.name}, {"sha", b.sha}, {"subject", b.subject}, {"committedAt", b.committed_at}});
    return {{"isPreview", state.is_preview},
            {"headSha", state.head_sha},
            {"currentBranch", state.current_branch ? json::Json(*state.current_branch) : json::Json(nullptr)},
            {"dirty", state.dirty},
            {"branches", std::move(branches)}};
}

}  // namespace vantle::preview

// Developer preview tool: the state of the git checkout the app runs from, and switching
// the dedicated preview worktree (".claude/worktrees/_preview") to another branch. Both
// run git and block: call them on the sync lane.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace vantle::preview {

// The native sources, relative to the repository root, as a pathspec.
inline constexpr std::string_view kNativeSourceDir = "src/";

struct BranchInfo {
    std::string name;
    std::string sha;
    std::string subject;
    std::int64_t committed_at = 0;
};

struct PreviewGitState {
    bool is_preview = false;
    std::string head_sha;
    std::optional<std::string> current_branch;
    bool dirty = false;
    std::vector<BranchInfo> branches;
};

struct SwitchResult {
    bool native_changed = false;
    std::string new_sha;
};

json::Json to_json(const PreviewGitState& state);
json::Json to_json(const SwitchResult& result);

// The process's current directory.
Result<std::filesystem::path> current_directory();

// The path ends with the components ".claude", "worktrees", "_preview".
bool is_preview_worktree(std::string_view top);

// ASCII letters, digits, "-", ".", "/", "_"; not empty, not starting with "-".
bool is_valid_branch_name(std::string_view name);

// Parses `for-each-ref` lines of five U+001F-separated fields; sets current to the branch
// HEAD stands on ("main" first, else the first listed), nullopt when none does.
std::vector<BranchInfo> parse_branches(std::string_view list, std::string_view head_id,
                                       std::optional<std::string>& current);

// start stands for the current directory (the commands pass it).
Result<PreviewGitState> git_state(const std::filesystem::path& start);
Result<SwitchResult> switch_branch(const std::filesystem::path& start, std::string_view branch);

}  // namespace vantle::preview

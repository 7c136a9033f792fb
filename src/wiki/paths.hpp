// Confinement of every knowledge-base access to the chosen folder: the shape of a relative
// path, the canonical root, and the checked join that no link or ".." can lead outside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace vantle::wiki {

// ASCII-case-insensitive suffix test (".md", ".MD", ...).
bool ends_with_ci(std::string_view text, std::string_view suffix);

// The components of rel: empty pieces and "." after the first dropped. Refuses a blank rel,
// an absolute one, a leading ".", "..", NUL anywhere and any ".git" component (the
// repository is never reachable through a page path).
Result<std::vector<std::string>> check_rel_shape(std::string_view rel);

// root made absolute with every link resolved (the root itself may be a link).
Result<std::filesystem::path> canonical_root(std::string_view root);

// root, as canonical_root gives it, when it is the knowledge-base folder the user chose
// (chosen: that folder, none before the first choice). Any other root is refused, so the
// folder commands never act outside that folder whatever root they are given.
Result<std::filesystem::path> chosen_root(std::string_view root,
                                          const std::optional<std::filesystem::path>& chosen);

struct JoinedPath {
    std::filesystem::path path;    // canonical parent + final name; what the commands address
    std::filesystem::path target;  // where path resolves to when something is there, else path
    bool exists = false;           // something (a link included) was at path when checked
};

// The confined absolute path of rel under root. A parent folder, or an existing final entry
// (a link included), that does not resolve to a place inside the root is refused, and so is
// one that resolves into the repository folder. Missing files pass; missing folders do not.
Result<JoinedPath> safe_join(std::string_view root, std::string_view rel, bool md_required);

// Whether resolved (a canonical path) is the root or lies inside it, outside its repository
// folder.
bool inside_root(const std::filesystem::path& resolved, const std::filesystem::path& root);

// A NUL or a ".git" component anywhere: never acceptable in a page path.
bool hostile_rel(std::string_view rel);

// Whether something exists at path, a final link not followed.
Result<bool> file_present(const std::filesystem::path& path);

}  // namespace vantle::wiki

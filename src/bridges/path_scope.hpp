// Path scopes of the file-system bridge and the asset protocol. A path is checked on its
// resolved form (every symbolic link and "." or ".." taken as the kernel would take them),
// and the operation then uses that resolved path, so no link or ".." leads outside.
// Rules are literal paths: a picked folder named "*" admits that folder, nothing more.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace vantle::bridges {

// The absolute path with every existing symbolic link resolved; a missing tail is kept as
// written (it cannot hold links). Relative paths and NUL bytes are refused.
Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

struct PathRule {
    std::filesystem::path path;  // resolved
    bool recursive = false;      // the folder itself and everything below it
    bool operator==(const PathRule&) const = default;
};

bool rule_matches(const PathRule& rule, const std::filesystem::path& resolved);

// The folders that the configuration's variables stand for.
struct ScopeDirs {
    std::filesystem::path app_data;   // $APPDATA
    std::filesystem::path app_cache;  // $APPCACHE
    std::filesystem::path home;       // $HOME
};

// "$APPDATA/article_images/**" is the folder and everything below it; a pattern without
// "/**" is that one path. Other glob forms are not part of the configuration.
Result<PathRule> rule_from_pattern(std::string_view pattern, const ScopeDirs& dirs);

}  // namespace vantle::bridges

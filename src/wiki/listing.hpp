// The listing of a knowledge-base folder: pages, topic documents under their page names,
// and folders, eight levels deep at most.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace vantle::wiki {

struct WikiEntry {
    std::string rel_path;  // "/"-joined, relative to the root
    std::string name;
    bool is_dir = false;
    std::optional<std::uint64_t> mtime_ms;  // none for folders
};

// Appends the listing of dir (at depth `depth` below the root, its entries named under
// prefix) to out, in the order the file system yields the entries. Folders that cannot be
// read add nothing; links are never entered. Temporary files of saves that were cut short
// are removed from the folders it reads.
void walk(const std::filesystem::path& dir, const std::string& prefix, int depth,
          std::vector<WikiEntry>& out);

// Fails only on the root; below it, what cannot be read is left out.
Result<std::vector<WikiEntry>> list_tree(std::string_view root);

// [{relPath, name, isDir, mtimeMs}, ...]
json::Json to_json(const std::vector<WikiEntry>& entries);

}  // namespace vantle::wiki

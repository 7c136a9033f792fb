// The knowledge-base folder as the page sees it: pages read, saved, created and deleted,
// one-level folders, images, and commits, each confined to the root it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "wiki/git.hpp"

namespace vantle::wiki {

inline constexpr std::size_t kImageLimit = 10 * 1024 * 1024;  // bytes; exactly this much is allowed

struct WikiImageData {
    std::string mime;
    std::string data;  // standard Base64 with padding
};

// The page text; for a question page with a topic document, that document.
Result<std::string> read_file(std::string_view root, std::string_view rel);

// Many pages at once, each as read_file answers it, in the order asked.
std::vector<Result<std::string>> read_files(std::string_view root, const std::vector<std::string>& rels);

// The start of the error of a save refused because the page changed on disk.
inline constexpr std::string_view kChangedOnDisk = "CHANGED_ON_DISK";

// Saves a page whole (a topic document to its twin); commits unless commit is false. With
// seen_hash (SHA-256 of the page text as read_file gave it, lower-case hex) the save happens
// only while the page still has that text, in one step with the write: otherwise nothing is
// written and the error starts with kChangedOnDisk. A page that cannot be read is not written.
Result<HistoryGap> write_file(std::string_view root, std::string_view rel, std::string_view content,
                              bool commit, const std::optional<std::string>& seen_hash = std::nullopt);

// Creates a page that does not exist yet, never replacing one that appeared meanwhile.
Result<HistoryGap> create_file(std::string_view root, std::string_view rel, std::string_view content);

// Removes the page and its topic document.
Result<HistoryGap> delete_file(std::string_view root, std::string_view rel);

// One folder directly under the root; an existing one is success.
Result<void> ensure_dir(std::string_view root, std::string_view dir);

Result<WikiImageData> read_image(std::string_view root, std::string_view rel);

// Commits whatever is pending in the folder, whoever changed it; fails when history could
// not record it.
Result<void> commit(std::string_view root, const std::optional<std::string>& rel);

}  // namespace vantle::wiki

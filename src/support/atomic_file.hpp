// Whole-file writes that never leave a half-written file behind: the bytes go to a
// temporary file beside the target, are flushed to disk, and replace the target by rename.
#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "support/result.hpp"

namespace vantle::support {

// Creates missing parent folders (mode 0700 for folders it creates).
Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                   mode_t mode = 0644);

}  // namespace vantle::support

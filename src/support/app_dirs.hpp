// The application's own folder under one of the user's base folders (data, cache,
// configuration), named by the application identifier.
#pragma once

#include <filesystem>
#include <string>

namespace vantle::app_dirs {

// base / identifier. A folder left under the legacy name from before the identifier took
// its present form is moved to the new name once, and the legacy name stays behind as a
// link to it: the library stores absolute paths into these folders (downloaded episode
// audio, media scopes), which must keep resolving. A failed move keeps the legacy folder
// in use, so nothing is lost or split.
std::filesystem::path app_dir(const std::filesystem::path& base, const std::string& identifier,
                              const std::string& legacy_identifier);

}  // namespace vantle::app_dirs

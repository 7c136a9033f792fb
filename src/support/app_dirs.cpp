/*
 * Picks the folder to use and, when only the legacy one exists, moves it over and leaves a link,
 * so a later call finds the new name taken and returns at once.
 */
#include "support/app_dirs.hpp"

#include <cstdio>
#include <system_error>

namespace vantle::app_dirs {

std::filesystem::path app_dir(const std::filesystem::path& base, const std::string& identifier,
                              const std::string& legacy_identifier) {
    namespace fs = std::filesystem;
    const fs::path dir = base / identifier;
    if (legacy_identifier.empty() || legacy_identifier == identifier) return dir;
    const fs::path legacy = base / legacy_identifier;
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at the new name counts as
    // taken, and a legacy name that is itself a link is not moved.
    if (fs::exists(fs::symlink_status(dir, ec)) || !fs::is_directory(fs::symlink_status(legacy, ec)))
        return dir;
    fs::rename(legacy, dir, ec);
    if (ec) {
        std::fprintf(stderr, "[app] 无法把 %s 移到 %s：%s，继续使用原目录\n", legacy.c_str(), dir.c_str(),
                     ec.message().c_str());
        return legacy;
    }
    fs::create_directory_symlink(identifier, legacy, ec);
    if (ec)
        std::fprintf(stderr, "[app] 无法在 %s 留下指向新目录的链接：%s\n", legacy.c_str(),
                     ec.message().c_str());
    return dir;
}

}  // namespace vantle::app_dirs

/*
 * Maps connection strings to shared pools, checking each string before it becomes a path. A load
 * validates the name, prepares the folder, then takes the write lock to reset a registered pool or
 * to open and add a new one. Lookups hand out shared_ptr copies, so a pool removed by close lives
 * on until its last user drops it.
 */
#include "db/registry.hpp"

#include <system_error>

namespace vantle::db {

namespace {

constexpr std::string_view kScheme = "sqlite:";

Error refused(std::string_view url) {
    return make_error("invalid connection string \"" + std::string(url) +
                      "\": expected \"sqlite:\" followed by a file name without a folder");
}

// Creates the folder (private to the user) when missing.
Result<void> ensure_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    // Missing parents get default permissions. An error here is dropped, because create_directory
    // below then fails and reports its own.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    ec.clear();
    // False without an error means the folder has appeared in the meantime, which counts as
    // success.
    if (!std::filesystem::create_directory(folder, ec) && ec)
        return make_error("unable to create the folder " + folder.string() + ": " + ec.message());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    return {};
}

}  // namespace

Result<std::string> file_name_of(std::string_view url) {
    if (url.substr(0, kScheme.size()) != kScheme) return refused(url);
    std::string_view name = url.substr(kScheme.size());
    // The explicit length 3 keeps the NUL in the set. "sqlite:app.db" gives "app.db", while
    // "sqlite:a..b" is refused although it has no slash.
    if (name.empty() || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return refused(url);
    return std::string(name);
}

// The guard is not read; asking for it makes the caller hold the read lock during the lookup.
std::shared_ptr<Pool> Registry::find(const ReadGuard&, std::string_view url) const {
    auto it = pools_.find(url);
    return it == pools_.end() ? nullptr : it->second;
}

std::shared_ptr<Pool> Registry::find(std::string_view url) {
    auto guard = read();
    return find(guard, url);
}

Result<void> Registry::load(std::string_view url, const std::filesystem::path& folder) {
    auto name = file_name_of(url);
    if (!name.ok()) return std::move(name).error();
    std::string path = *name;
    if (path != kMemoryName) {
        auto made = ensure_folder(folder);
        if (!made.ok()) return made;
        path = (folder / *name).string();
    }
    std::lock_guard lock(lock_);
    auto it = pools_.find(url);
    if (it != pools_.end()) {
        // A page that loads again starts from a clean connection (see Pool::reset_page).
        return it->second->reset_page();
    }
    auto pool = Pool::open(path);
    if (!pool.ok()) return std::move(pool).error();
    pools_.emplace(std::string(url), std::move(pool).value());
    return {};
}

bool Registry::close(std::string_view url) {
    std::lock_guard lock(lock_);
    auto it = pools_.find(url);
    if (it == pools_.end()) return false;
    pools_.erase(it);
    return true;
}

}  // namespace vantle::db

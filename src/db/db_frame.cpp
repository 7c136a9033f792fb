/*
 * Supplies the clock value and the borrowed database that native commands start from; a missing
 * registry and a missing pool give the same error.
 */
#include "db/db_frame.hpp"

#include <chrono>

namespace vantle::db {

std::int64_t now_ms() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

Result<AppDb> app_db_pool(const std::shared_ptr<Registry>& registry) {
    auto not_loaded = make_error("Database not loaded: " + std::string(APP_DB_URL));
    if (!registry) return not_loaded;
    // The lookup runs under this guard, which then moves into AppDb and stays held.
    auto guard = registry->read();
    auto pool = registry->find(guard, APP_DB_URL);
    if (!pool) return not_loaded;  // the guard is released on the way out
    return AppDb(std::move(guard), std::move(pool));
}

}  // namespace vantle::db

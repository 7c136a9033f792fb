// The frame of every native database command: the application database that the page
// opened, borrowed with the registry's read lock held for the whole command.
//
// A command body (it runs on a task-pool thread) reads like this, app_db_pool(call) being
// the command layer's form of app_db_pool(registry) (app/command_call.hpp):
//
//   auto db = VANTLE_TRY(app_db_pool(call));          // "Database not loaded: ..." before the page opened it
//   auto tx = VANTLE_TRY(db.begin_immediate());       // BEGIN IMMEDIATE: it reads before it writes
//   {
//       auto ids = VANTLE_TRY(tx.prepare("SELECT id FROM books WHERE topic_id = ?"));
//       VANTLE_TRY_VOID(ids.bind_all(topic_id));
//       while (VANTLE_TRY(ids.step())) found.push_back(ids.text(0));
//   }                                                  // statements end before their transaction
//   auto changed = VANTLE_TRY(tx.execute("UPDATE books SET topic_id = ?, updated_at = ? WHERE id = ?",
//                                        std::optional<std::string>{}, now_ms(), book_id));
//   VANTLE_TRY_VOID(tx.commit());                      // any early return above rolls back
//
// Errors are SQLite's own message text (Result's Error), which the commands pass on unprefixed.
// Rules: keep `db` alive for the whole body (declare it first); borrow one connection or
// transaction at a time (the pool has four); never call app_db_pool again while holding one
// (the read lock is not re-entrant: a waiting load would block the second call for ever).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "db/registry.hpp"

namespace vantle::db {

// The connection string under which the page loads the database.
inline constexpr std::string_view APP_DB_URL = "sqlite:ostrelume.db";

// The wall clock in milliseconds since the Unix epoch; 0 when the clock reads before it.
// The time written into created_at and updated_at columns.
std::int64_t now_ms();

class AppDb {
public:
    AppDb(Registry::ReadGuard guard, std::shared_ptr<Pool> pool)
        : guard_(std::move(guard)), pool_(std::move(pool)) {}

    // A transaction on one pooled connection, deferred (SQLite takes the write lock at the
    // first write). Rolled back when dropped uncommitted.
    Result<Transaction> begin() { return pool_->begin(); }
    // BEGIN IMMEDIATE: the write lock at once (waiting up to the busy time-out), so a writer
    // that reads first cannot fail half-way on a lock another writer took meanwhile.
    Result<Transaction> begin_immediate() { return pool_->begin_immediate(); }
    // A pooled connection for reads outside any transaction.
    Result<PooledConnection> connection() { return pool_->acquire(); }

    Pool& pool() { return *pool_; }

private:
    Registry::ReadGuard guard_;  // released last
    std::shared_ptr<Pool> pool_;
};

// The pool registered under APP_DB_URL, with the read guard; "Database not loaded: {}"
// (the connection string) when the page has not opened the database in this run.
Result<AppDb> app_db_pool(const std::shared_ptr<Registry>& registry);

}  // namespace vantle::db

/*
 * Lends database connections under two separate locks, one for the page and one for native
 * commands. The page connection stays in the pool and is reached through a lease that holds
 * page_mu_. Native connections leave idle_ as owned loans and come back through give_back, which
 * wakes one waiter. A Transaction wraps such a loan, and its destructor rolls back before its
 * member returns the connection.
 */
#include "db/pool.hpp"

namespace vantle::db {

PooledConnection::~PooledConnection() { give_back(); }

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
    if (this != &other) {
        give_back();
        pool_ = std::move(other.pool_);
        conn_ = std::move(other.conn_);
    }
    return *this;
}

void PooledConnection::give_back() {
    // Passing conn_ on leaves it null, so a moved-from or already returned loan does nothing here.
    if (conn_) pool_->give_back(std::move(conn_));
}

Transaction::~Transaction() {
    if (conn_ && conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
}

Result<void> Transaction::commit() { return conn_->exec("COMMIT"); }

Result<void> Transaction::rollback() { return conn_->exec("ROLLBACK"); }

Result<std::shared_ptr<Pool>> Pool::open(std::string path) {
    std::shared_ptr<Pool> pool(new Pool(std::move(path)));
    auto conn = Connection::open(pool->path_);
    if (!conn.ok()) return std::move(conn).error();
    pool->page_ = std::move(conn).value();
    return pool;
}

Pool::PageLease Pool::page() {
    std::unique_lock lock(page_mu_);
    return PageLease(std::move(lock), page_.get());
}

Result<void> Pool::reset_page() {
    auto conn = Connection::open(path_);
    if (!conn.ok()) return std::move(conn).error();
    // Locked only once the new connection is open: a failed open keeps the old one, and no lease
    // can point at it while it is replaced.
    std::lock_guard lock(page_mu_);
    page_ = std::move(conn).value();
    return {};
}

Result<PooledConnection> Pool::acquire() {
    // Each connection of an in-memory database would be a database of its own.
    if (in_memory()) return make_error("an in-memory database has no native connections");
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !idle_.empty() || opened_ < kNativeConnections; });
    if (!idle_.empty()) {
        auto conn = std::move(idle_.back());
        idle_.pop_back();
        return PooledConnection(shared_from_this(), std::move(conn));
    }
    // The slot is reserved before unlocking, because opening happens unlocked. With 3 opened, one
    // caller raises the count to 4 and a second waits instead of opening a fifth.
    ++opened_;
    lock.unlock();
    auto conn = Connection::open(path_);
    if (!conn.ok()) {
        lock.lock();
        --opened_;
        // A failed open frees its slot, so one waiter may now try to open a connection itself.
        cv_.notify_one();
        return std::move(conn).error();
    }
    return PooledConnection(shared_from_this(), std::move(conn).value());
}

void Pool::give_back(std::unique_ptr<Connection> conn) {
    // A connection goes back clean: whatever its borrower left open is rolled back.
    if (conn->in_transaction()) (void)conn->exec("ROLLBACK");
    {
        std::lock_guard lock(mu_);
        idle_.push_back(std::move(conn));
    }
    cv_.notify_one();
}

Result<Transaction> Pool::begin_with(const char* sql) {
    auto conn = acquire();
    if (!conn.ok()) return std::move(conn).error();
    auto begun = (*conn)->exec(sql);
    // On failure conn still owns the loan, and its destructor returns it to the pool.
    if (!begun.ok()) return std::move(begun).error();
    return Transaction(std::move(conn).value());
}

Result<Transaction> Pool::begin() { return begin_with("BEGIN"); }

Result<Transaction> Pool::begin_immediate() { return begin_with("BEGIN IMMEDIATE"); }

}  // namespace vantle::db

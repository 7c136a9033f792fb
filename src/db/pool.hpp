// The connections of one database file: one dedicated page connection, which serves every
// call of the page in order (so a script's BEGIN and a later ROLLBACK reach the same
// connection), and a few native connections that commands borrow, opened on first need.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/connection.hpp"

namespace vantle::db {

inline constexpr std::size_t kNativeConnections = 4;

class Pool;

// A native connection on loan; it goes back to its pool when dropped (rolled back first if
// a transaction was left open on it).
class PooledConnection {
public:
    PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn)
        : pool_(std::move(pool)), conn_(std::move(conn)) {}
    ~PooledConnection();
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&&) noexcept;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;

    Connection& operator*() const { return *conn_; }
    Connection* operator->() const { return conn_.get(); }
    explicit operator bool() const { return conn_ != nullptr; }

private:
    void give_back();
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Connection> conn_;
};

// A transaction on one pooled connection; rolled back when dropped uncommitted, so every
// early return of a command leaves nothing half-written. Statements prepared through it
// must be dropped before it is.
class Transaction {
public:
    explicit Transaction(PooledConnection conn) : conn_(std::move(conn)) {}
    ~Transaction();
    Transaction(Transaction&&) noexcept = default;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;

    Connection& connection() const { return *conn_; }
    Result<Statement> prepare(std::string_view sql) { return conn_->prepare(sql); }
    template <class... A>
    Result<std::uint64_t> execute(std::string_view sql, const A&... args) {
        return conn_->execute(sql, args...);
    }

    // A failed COMMIT leaves the transaction open; dropping it then rolls it back.
    Result<void> commit();
    Result<void> rollback();

private:
    PooledConnection conn_;
};

class Pool : public std::enable_shared_from_this<Pool> {
public:
    // Opens the page connection; native connections open when first borrowed.
    static Result<std::shared_ptr<Pool>> open(std::string path);

    const std::string& path() const { return path_; }
    bool in_memory() const { return path_ == kMemoryName; }

    // The page connection, held exclusively while the lease lives.
    class PageLease {
    public:
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_; }

    private:
        friend class Pool;
        PageLease(std::unique_lock<std::mutex> lock, Connection* conn)
            : lock_(std::move(lock)), conn_(conn) {}
        std::unique_lock<std::mutex> lock_;
        Connection* conn_;
    };
    PageLease page();
    // Replaces the page connection with a fresh one: whatever a failed page left behind
    // (an open transaction, foreign keys switched off) is gone.
    Result<void> reset_page();

    // Waits while every native connection is lent out. A command borrows one at a time.
    Result<PooledConnection> acquire();
    // BEGIN (deferred: SQLite takes the write lock at the first write).
    Result<Transaction> begin();
    // BEGIN IMMEDIATE: the write lock at once, for writers that read before they write.
    Result<Transaction> begin_immediate();

private:
    explicit Pool(std::string path) : path_(std::move(path)) {}
    friend class PooledConnection;
    void give_back(std::unique_ptr<Connection> conn);
    Result<Transaction> begin_with(const char* sql);

    std::string path_;
    std::mutex page_mu_;
    std::unique_ptr<Connection> page_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t opened_ = 0;
};

}  // namespace vantle::db

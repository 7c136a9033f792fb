// One SQLite connection as the bridge opens it: foreign keys enforced, a 5 s busy wait,
// extension loading left off, and prepared statements kept per SQL text for reuse.
// A connection is used by one thread at a time (the pool hands it out).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/statement.hpp"
#include "support/result.hpp"

namespace vantle::db {

inline constexpr int kBusyTimeoutMs = 5000;
// The name under which a private in-memory database is opened instead of a file.
inline constexpr std::string_view kMemoryName = ":memory:";

class Connection {
public:
    // Opens the file (created when missing), or a private in-memory database for kMemoryName.
    static Result<std::unique_ptr<Connection>> open(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }

    // One statement, kept prepared for the next use of the same text. A text holding
    // more than one statement is refused.
    Result<Statement> prepare(std::string_view sql);
    // The same, answering nothing (instead of an error) when the text holds no statement
    // or more than one, so the caller can run it as a script instead.
    Result<std::optional<Statement>> prepare_single(std::string_view sql);

    // Prepares, binds the arguments to parameters 1, 2, ... and runs one statement;
    // answers the rows it changed.
    template <class... A>
    Result<std::uint64_t> execute(std::string_view sql, const A&... args) {
        auto st = prepare(sql);
        if (!st.ok()) return std::move(st).error();
        auto bound = st->bind_all(args...);
        if (!bound.ok()) return std::move(bound).error();
        return st->run();
    }

    // Runs a script without parameters ("BEGIN", "COMMIT", pragmas), stopping at the first
    // failing statement.
    Result<void> exec(std::string_view sql);

    bool in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
    std::string error_text() const { return sqlite3_errmsg(db_); }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    friend class Statement;
    void give_back(Statement::CacheNode node);

    sqlite3* db_;
    StatementCache cache_;
};

// Text after the first statement that holds only blanks and comments.
bool is_blank_sql(std::string_view sql);

}  // namespace vantle::db

// One prepared statement (RAII over sqlite3_stmt): binding by index, stepping, reading
// columns. Errors carry SQLite's own message text, unprefixed.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/result.hpp"

namespace vantle::db {

class Connection;

using Bytes = std::vector<std::uint8_t>;

// Prepared statements kept per connection, looked up by their SQL text.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using StatementCache = std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>>;

class Statement {
public:
    using CacheNode = StatementCache::node_type;

    // Owns a statement that is finalized on destruction.
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    // Borrows a cached statement; it goes back to owner's cache, reset, on destruction.
    Statement(Connection* owner, CacheNode node);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* handle() const { return stmt_; }
    sqlite3* db() const { return sqlite3_db_handle(stmt_); }
    int parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }

    // ---- binding (indexes start at 1) ----
    Result<void> bind_null(int index);
    Result<void> bind_int64(int index, std::int64_t value);
    // Above the signed range there is no INTEGER for it: stored as the nearest REAL.
    Result<void> bind_uint64(int index, std::uint64_t value);
    Result<void> bind(int index, std::nullptr_t) { return bind_null(index); }
    Result<void> bind(int index, bool value) { return bind_int64(index, value ? 1 : 0); }
    Result<void> bind(int index, int value) { return bind_int64(index, value); }
    Result<void> bind(int index, long value) { return bind_int64(index, value); }
    Result<void> bind(int index, long long value) { return bind_int64(index, value); }
    Result<void> bind(int index, unsigned value) { return bind_int64(index, value); }
    Result<void> bind(int index, unsigned long value) { return bind_uint64(index, value); }
    Result<void> bind(int index, unsigned long long value) { return bind_uint64(index, value); }
    Result<void> bind(int index, double value);
    Result<void> bind(int index, float value) { return bind(index, double(value)); }
    Result<void> bind(int index, std::string_view text);  // copied by SQLite
    Result<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Result<void> bind(int index, std::span<const std::uint8_t> blob);  // copied by SQLite
    Result<void> bind(int index, const Bytes& blob) {
        return bind(index, std::span<const std::uint8_t>(blob));
    }
    template <class T>
    Result<void> bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind_null(index);
    }

    // Binds the arguments to parameters 1, 2, ... in order.
    template <class... A>
    Result<void> bind_all(const A&... args) {
        int index = 0;
        Result<void> r;
        ((r.ok() ? (void)(r = bind(++index, args)) : (void)0), ...);
        return r;
    }

    // ---- running ----
    // true when a row is ready to read, false when the statement has finished.
    Result<bool> step();
    // Steps to the end, discarding rows; answers the rows this statement changed (0 for
    // statements that change none, whatever an earlier statement did).
    Result<std::uint64_t> run();
    // Ready to run again; bindings are cleared.
    void reset();

    // ---- reading the current row (columns start at 0) ----
    int column_count() const { return sqlite3_column_count(stmt_); }
    std::string_view column_name(int col) const;
    int column_type(int col) const { return sqlite3_column_type(stmt_, col); }
    bool is_null(int col) const { return column_type(col) == SQLITE_NULL; }
    std::int64_t int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    // Valid until the next step, reset or read of the same column as another type.
    std::string_view text_view(int col) const;
    std::string text(int col) const { return std::string(text_view(col)); }
    std::optional<std::string> optional_text(int col) const;

    // The text of the last error on this statement's connection.
    std::string error_text() const;

private:
    void release();

    sqlite3_stmt* stmt_ = nullptr;
    Connection* owner_ = nullptr;
    CacheNode node_;
};

}  // namespace vantle::db

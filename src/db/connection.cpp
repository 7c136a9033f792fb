#include "db/connection.hpp"

namespace vantle::db {

namespace {

// Enough for every statement text a command or page repeats; beyond it the cache starts over.
constexpr std::size_t kCacheLimit = 128;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool is_blank_sql(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (is_space(c) || c == ';') {
            ++i;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            auto end = sql.find("*/", i + 2);
            if (end == std::string_view::npos) return true;  // an unterminated comment runs to the end
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (path == kMemoryName) flags |= SQLITE_OPEN_MEMORY;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return make_error(std::move(message));
    }
    std::unique_ptr<Connection> conn(new Connection(db));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Debian's SQLite leaves foreign keys off unless each connection asks.
    auto fk = conn->exec("PRAGMA foreign_keys = ON");
    if (!fk.ok()) return std::move(fk).error();
    // With the WAL journal, NORMAL still never corrupts the file; only the last commits
    // before a power cut may be lost, and a commit no longer waits for a disk flush.
    auto sync = conn->exec("PRAGMA synchronous = NORMAL");
    if (!sync.ok()) return std::move(sync).error();
    return conn;
}

Connection::~Connection() {
    for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
    sqlite3_close_v2(db_);
}

Result<std::optional<Statement>> Connection::prepare_single(std::string_view sql) {
    if (auto it = cache_.find(sql); it != cache_.end())
        return std::optional<Statement>(Statement(this, cache_.extract(it)));
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return make_error(error_text());
    }
    if (stmt == nullptr) return std::optional<Statement>();
    if (!is_blank_sql(std::string_view(tail, std::size_t(sql.data() + sql.size() - tail)))) {
        sqlite3_finalize(stmt);
        return std::optional<Statement>();
    }
    StatementCache holder;
    auto [it, inserted] = holder.emplace(std::string(sql), stmt);
    return std::optional<Statement>(Statement(this, holder.extract(it)));
}

Result<Statement> Connection::prepare(std::string_view sql) {
    auto r = prepare_single(sql);
    if (!r.ok()) return std::move(r).error();
    if (!*r) return make_error("the statement text must hold exactly one statement");
    return std::move(**r);
}

void Connection::give_back(Statement::CacheNode node) {
    if (cache_.size() >= kCacheLimit) {
        for (auto& [text, stmt] : cache_) sqlite3_finalize(stmt);
        cache_.clear();
    }
    auto result = cache_.insert(std::move(node));
    // The same text prepared twice at once: keep one of them.
    if (!result.inserted) sqlite3_finalize(result.node.mapped());
}

Result<void> Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* err = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : error_text();
        sqlite3_free(err);
        return make_error(std::move(message));
    }
    return {};
}

}  // namespace vantle::db

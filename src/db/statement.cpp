/*
 * Runs one SQLite statement through binding, stepping and reading, turning SQLite's codes into
 * Results. A statement either owns its handle and finalizes it, or borrows a cache node that
 * release hands back to the owning connection. A null stmt_ marks a moved-from object, which
 * release leaves alone. Column readers need a current row, so they follow a step that answered
 * true.
 */
#include "db/statement.hpp"

#include <limits>

#include "db/connection.hpp"

namespace vantle::db {

namespace {

Result<void> checked(sqlite3_stmt* stmt, int rc) {
    if (rc == SQLITE_OK) return {};
    // A bind error sets the connection's message only for some codes; fall back to the code's text.
    sqlite3* db = sqlite3_db_handle(stmt);
    // The connection's message belongs to its latest recorded error, so it is used only when that
    // error has the same code as this bind.
    if (sqlite3_errcode(db) == rc) return make_error(sqlite3_errmsg(db));
    return make_error(sqlite3_errstr(rc));
}

}  // namespace

// The handle is read from the node before the node is moved; this relies on stmt_ being declared
// before node_.
Statement::Statement(Connection* owner, CacheNode node)
    : stmt_(node.mapped()), owner_(owner), node_(std::move(node)) {}

Statement::~Statement() { release(); }

Statement::Statement(Statement&& other) noexcept
    : stmt_(other.stmt_), owner_(other.owner_), node_(std::move(other.node_)) {
    other.stmt_ = nullptr;
    other.owner_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        stmt_ = other.stmt_;
        owner_ = other.owner_;
        node_ = std::move(other.node_);
        other.stmt_ = nullptr;
        other.owner_ = nullptr;
    }
    return *this;
}

// Shared by the destructor and move assignment. A borrowed statement is reset before it goes back,
// so the cache gets it neither mid-query nor with old values bound.
void Statement::release() {
    if (stmt_ == nullptr) return;
    if (owner_ != nullptr) {
        reset();
        owner_->give_back(std::move(node_));
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
    owner_ = nullptr;
}

Result<void> Statement::bind_null(int index) { return checked(stmt_, sqlite3_bind_null(stmt_, index)); }

Result<void> Statement::bind_int64(int index, std::int64_t value) {
    return checked(stmt_, sqlite3_bind_int64(stmt_, index, value));
}

Result<void> Statement::bind_uint64(int index, std::uint64_t value) {
    if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return bind_int64(index, std::int64_t(value));
    // 9223372036854775807 still binds as an INTEGER; 9223372036854775808, one more, arrives here
    // and becomes a double.
    return bind(index, double(value));
}

Result<void> Statement::bind(int index, double value) {
    return checked(stmt_, sqlite3_bind_double(stmt_, index, value));
}

Result<void> Statement::bind(int index, std::string_view text) {
    return checked(
        stmt_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Result<void> Statement::bind(int index, std::span<const std::uint8_t> blob) {
    // An empty blob is still a blob, not NULL: SQLite needs a non-null pointer for that.
    static const std::uint8_t empty = 0;
    const void* data = blob.empty() ? &empty : blob.data();
    return checked(stmt_, sqlite3_bind_blob64(stmt_, index, data, blob.size(), SQLITE_TRANSIENT));
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return make_error(error_text());
}

Result<std::uint64_t> Statement::run() {
    sqlite3* conn = db();
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, so a statement
    // of another kind would report its predecessor's rows; the total moves only when
    // this statement changed something.
    auto before = sqlite3_total_changes64(conn);
    for (;;) {
        auto r = step();
        if (!r.ok()) return std::move(r).error();
        if (!*r) break;
    }
    // The total is only compared, not subtracted, because it also counts rows changed by triggers.
    // A DELETE of 2 rows whose trigger removes 5 more moves the total by 7, and the answer is 2.
    if (sqlite3_total_changes64(conn) == before) return std::uint64_t(0);
    return std::uint64_t(sqlite3_changes64(conn));
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bindings, so without this call a parameter left unbound on the next
    // run would reuse its old value.
    sqlite3_clear_bindings(stmt_);
}

std::string_view Statement::column_name(int col) const {
    const char* name = sqlite3_column_name(stmt_, col);
    return name ? std::string_view(name) : std::string_view();
}

std::string_view Statement::text_view(int col) const {
    // Fetched before the byte count: reading as text may convert the value, and
    // sqlite3_column_bytes then gives the length of the converted form.
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    if (p == nullptr) return {};
    return std::string_view(reinterpret_cast<const char*>(p), std::size_t(sqlite3_column_bytes(stmt_, col)));
}

std::optional<std::string> Statement::optional_text(int col) const {
    // Keeps NULL apart from an empty string, which text_view alone would both show as empty.
    if (is_null(col)) return std::nullopt;
    return text(col);
}

std::string Statement::error_text() const { return sqlite3_errmsg(db()); }

}  // namespace vantle::db

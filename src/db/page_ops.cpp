/*
 * Carries out the page's SQL calls: each one reads its arguments from a JSON object, finds the
 * pool registered under the db string, and works on that pool's page connection. Execute accepts a
 * whole script and falls back to run_script when the text is not exactly one statement, while the
 * two selects share read_statement and insist on one. A page must load a database before the other
 * calls can find it. Failures come back as error values.
 */
#include "db/page_ops.hpp"

#include "db/values.hpp"

namespace vantle::db {

using json::Json;

namespace {

Error not_loaded(std::string_view db) { return make_error("Database not loaded: " + std::string(db)); }

// Arguments that are not an object at all are reported as a missing field, the same as an object
// without the key.
Result<std::string> text_arg(const Json& args, std::string_view op, const char* key) {
    auto reason = [&](const std::string& why) {
        return make_error("invalid args `" + std::string(key) + "` for plugin:sql|" + std::string(op) + ": " +
                          why);
    };
    if (!args.is_object() || !args.contains(key)) return reason("missing field `" + std::string(key) + "`");
    auto r = json::read<std::string>(args[key]);
    if (!r.ok()) return reason(r.error().message);
    return std::move(r).value();
}

// The values to bind: absent or null means none.
Result<std::span<const Json>> values_arg(const Json& args, std::string_view op) {
    auto it = args.find("values");
    if (it == args.end() || it->is_null()) return std::span<const Json>();
    if (!it->is_array())
        return make_error("invalid args `values` for plugin:sql|" + std::string(op) + ": " +
                          json::invalid_type(*it, "a sequence").message);
    const auto& array = it->get_ref<const Json::array_t&>();
    return std::span<const Json>(array.data(), array.size());
}

// The shared pointer keeps the pool alive for the length of the call. The text is an owned copy,
// but values points into the call's arguments, which must outlive the query.
struct Query {
    std::shared_ptr<Pool> pool;
    std::string sql;
    std::span<const Json> values;
};

// The arguments are checked before the database is looked up, so a malformed call is reported as
// such even when the database is not loaded.
Result<Query> query_args(Registry& registry, const Json& args, std::string_view op) {
    auto db = text_arg(args, op, "db");
    if (!db.ok()) return std::move(db).error();
    auto sql = text_arg(args, op, "query");
    if (!sql.ok()) return std::move(sql).error();
    auto values = values_arg(args, op);
    if (!values.ok()) return std::move(values).error();
    auto pool = registry.find(*db);
    if (!pool) return not_loaded(*db);
    return Query{std::move(pool), std::move(sql).value(), *values};
}

// Runs the statements of a script one after another, each prepared only once the one
// before it has run (it may create what the next one names).
Result<std::uint64_t> run_script(Connection& conn, std::string_view sql, std::span<const Json> values) {
    std::uint64_t rows = 0;
    // Kept across the loop, so each statement goes on in the values from where the one before it
    // stopped.
    std::size_t offset = 0;
    const char* p = sql.data();
    const char* end = p + sql.size();
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(conn.handle(), p, int(end - p), &raw, &tail) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return make_error(conn.error_text());
        }
        // If SQLite consumed nothing, another round would start at the same place and never end.
        if (tail == p) break;
        p = tail;
        if (raw == nullptr) continue;  // only blanks or a comment
        Statement st(raw);
        auto bound = bind_page_values(st, values, offset);
        if (!bound.ok()) return std::move(bound).error();
        auto changed = st.run();
        if (!changed.ok()) return std::move(changed).error();
        rows += *changed;
    }
    // The sum over the script: statements changing 3 rows and 2 rows answer 5.
    return rows;
}

Result<std::uint64_t> run_execute(Connection& conn, std::string_view sql, std::span<const Json> values) {
    // One statement, the common case, reuses its prepared form; anything else is a script.
    auto single = conn.prepare_single(sql);
    if (!single.ok()) return std::move(single).error();
    // An empty or comment-only text also comes this way; run_script finds nothing to run and
    // answers 0 rows.
    if (!*single) return run_script(conn, sql, values);
    std::size_t offset = 0;
    auto bound = bind_page_values(**single, values, offset);
    if (!bound.ok()) return std::move(bound).error();
    return (*single)->run();
}

// The call's one statement, prepared on the page's connection and bound, given to `read`
// while the connection is held.
template <class Read>
IpcResult read_statement(Registry& registry, const Json& args, std::string_view op, Read read) {
    auto q = query_args(registry, args, op);
    if (!q.ok()) return std::move(q).error();
    // Declared before the statement so that it is released after it: the statement must end while
    // this call still holds the connection.
    auto conn = q->pool->page();
    auto st = conn->prepare_single(q->sql);
    if (!st.ok()) return std::move(st).error();
    if (!*st) return make_error(std::string(op) + " takes exactly one statement");
    std::size_t offset = 0;
    auto bound = bind_page_values(**st, q->values, offset);
    if (!bound.ok()) return std::move(bound).error();
    // The reader has to copy out what it needs, since the statement ends when this function
    // returns.
    return read(**st);
}

}  // namespace

// Answers the db string as it was given, the key the page passes in its later calls.
IpcResult page_load(Registry& registry, const Json& args, const std::filesystem::path& folder) {
    auto db = text_arg(args, "load", "db");
    if (!db.ok()) return std::move(db).error();
    auto loaded = registry.load(*db, folder);
    if (!loaded.ok()) return std::move(loaded).error();
    return IpcValue{Json(*db)};
}

IpcResult page_execute(Registry& registry, const Json& args) {
    auto q = query_args(registry, args, "execute");
    if (!q.ok()) return std::move(q).error();
    auto conn = q->pool->page();
    // Must be read before the query runs. A script that begins a transaction and then fails finds
    // true here and is rolled back; a failing insert after a BEGIN sent in an earlier call finds
    // false, and that transaction stays open.
    bool was_idle = !conn->in_transaction();
    auto rows = run_execute(*conn, q->sql, q->values);
    if (!rows.ok()) {
        // A failed script that began a transaction would leave every later call of the page
        // inside it; one that was open before the call is the page's own to end.
        if (was_idle && conn->in_transaction()) (void)conn->exec("ROLLBACK");
        // The error text was stored when the statement failed, so the ROLLBACK does not replace
        // it.
        return std::move(rows).error();
    }
    Json answer = Json::object();
    answer["rowsAffected"] = *rows;
    // SQLite keeps this per connection, so after an UPDATE it still gives the id of an earlier
    // insert, or 0 if there was none.
    answer["lastInsertId"] = std::int64_t(sqlite3_last_insert_rowid(conn->handle()));
    return IpcValue{std::move(answer)};
}

IpcResult page_select(Registry& registry, const Json& args) {
    return read_statement(registry, args, "select", [](Statement& st) -> IpcResult {
        RawJson out;
        auto written = append_rows_json(st, out);
        if (!written.ok()) return std::move(written).error();
        return IpcValue{std::move(out)};
    });
}

// Steps once, so further rows are never read. No row, NULL and an empty text all answer zero
// bytes, and the page cannot tell them apart.
IpcResult page_select_text(Registry& registry, const Json& args) {
    return read_statement(registry, args, "select_text", [](Statement& st) -> IpcResult {
        auto row = st.step();
        if (!row.ok()) return std::move(row).error();
        Bytes out;
        if (*row && st.column_count() > 0 && !st.is_null(0)) {
            auto text = st.text_view(0);
            // Copied because SQLite's column text lasts only while the statement stays on its row.
            out.assign(text.begin(), text.end());
        }
        return IpcValue{std::move(out)};
    });
}

IpcResult page_close(Registry& registry, const Json& args) {
    auto db = text_arg(args, "close", "db");
    if (!db.ok()) return std::move(db).error();
    // Closing a name that is not registered, a second close for instance, is an error.
    if (!registry.close(*db)) return not_loaded(*db);
    return null_result();
}

}  // namespace vantle::db

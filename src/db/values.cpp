/*
 * Moves values between JSON and SQLite in both directions without building a JSON tree for the
 * answer. Binding picks a value for each parameter, tries it as a scalar and otherwise binds its
 * JSON text. Reading steps the statement to its end and writes every row straight into the
 * answer's text. The caller keeps the running offset that lets several statements share one list
 * of values.
 */
#include "db/values.hpp"

#include <charconv>
#include <cmath>
#include <vector>

namespace vantle::db {

using json::Json;

namespace {

// The number NNN of "?NNN", "$NNN", ":NNN" or "@NNN"; 0 for any other name.
std::size_t numbered(const char* name) {
    // Anonymous parameters have a null name, and a lone prefix character has no digits to read.
    if (name == nullptr || name[0] == 0 || name[1] == 0) return 0;
    std::size_t n = 0;
    for (const char* p = name + 1; *p; ++p) {
        // The bound is tested before multiplying, so n stays far below overflow however many
        // digits follow. "$12" gives 12, "$1a" gives 0.
        if (*p < '0' || *p > '9' || n > 1'000'000) return 0;
        n = n * 10 + std::size_t(*p - '0');
    }
    return n;
}

template <class T>
void append_number(std::string& out, T value) {
    // Room for the longest value: a signed 64-bit integer takes 20 characters, and the shortest
    // round-trip form of a double at most 24.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
}

void append_value(std::string& out, sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER:
            append_number(out, std::int64_t(sqlite3_column_int64(stmt, col)));
            break;
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(stmt, col);
            // JSON has no notation for infinity or NaN.
            if (std::isfinite(d)) append_number(out, d);
            else out += "null";
            break;
        }
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            json::append_string(out, std::string_view(p, std::size_t(sqlite3_column_bytes(stmt, col))));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, col));
            int n = sqlite3_column_bytes(stmt, col);
            out += '[';
            // SQLite returns a null pointer for an empty blob; the loop then never touches it and
            // the result is "[]". The bytes 1 and 255 give "[1,255]".
            for (int i = 0; i < n; ++i) {
                if (i) out += ',';
                append_number(out, unsigned(p[i]));
            }
            out += ']';
            break;
        }
        default:
            out += "null";
            break;
    }
}

}  // namespace

Result<bool> bind_json_scalar(Statement& st, int index, const Json& value) {
    Result<void> r;
    switch (value.type()) {
        case Json::value_t::null:
            r = st.bind_null(index);
            break;
        case Json::value_t::boolean:
            r = st.bind(index, value.get<bool>());
            break;
        case Json::value_t::number_integer:
            r = st.bind_int64(index, value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            r = st.bind_uint64(index, value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            r = st.bind(index, value.get<double>());
            break;
        case Json::value_t::string:
            r = st.bind(index, std::string_view(value.get_ref<const std::string&>()));
            break;
        // Not an error: the caller decides what to bind for a value that is no scalar.
        default:
            return false;
    }
    if (!r.ok()) return std::move(r).error();
    return true;
}

Result<void> bind_page_values(Statement& st, std::span<const Json> values, std::size_t& offset) {
    int count = st.parameter_count();
    bool positional = false;
    for (int i = 1; i <= count; ++i) {
        std::size_t n = numbered(sqlite3_bind_parameter_name(st.handle(), i));
        // For "$2, $1" SQLite numbers "$2" as parameter 1, so i = 1 reads n = 2 and takes
        // values[1]. For "?, ?" with offset 3, the two parameters take values[3] and values[4].
        std::size_t index = n > 0 ? n - 1 : offset + std::size_t(i - 1);
        if (n == 0) positional = true;
        if (index >= values.size()) {
            return make_error("not enough values for the statement: " + std::to_string(values.size()) +
                              " given, value " + std::to_string(index + 1) + " needed");
        }
        auto bound = bind_json_scalar(st, i, values[index]);
        if (!bound.ok()) return std::move(bound).error();
        if (!*bound) {
            auto text = st.bind(i, json::dump(values[index]));
            if (!text.ok()) return text;
        }
    }
    // Moves by the full count, since i counts numbered parameters too. An error return leaves
    // offset where it was.
    if (positional) offset += std::size_t(count);
    return {};
}

Result<void> append_rows_json(Statement& st, RawJson& answer) {
    sqlite3_stmt* stmt = st.handle();
    int n = st.column_count();
    std::string& out = answer.text;
    out += R"({"columns":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        json::append_string(out, st.column_name(i));
    }
    out += R"(],"values":[)";
    std::size_t rows = 0;
    for (;; ++rows) {
        auto row = st.step();
        if (!row.ok()) return std::move(row).error();
        if (!*row) break;
        for (int i = 0; i < n; ++i) {
            // The list is flat, so only its very first value goes without a comma: rows (1,"a")
            // and (2,"b") become [1,"a",2,"b"] with "rows":2. The test uses the counters rather
            // than the text, part of which may have been spilled by now.
            if (rows || i) out += ',';
            append_value(out, stmt, i);
        }
        auto spilled = answer.spill();
        if (!spilled.ok()) return spilled;
    }
    out += R"(],"rows":)";
    append_number(out, rows);
    out += '}';
    return {};
}

}  // namespace vantle::db

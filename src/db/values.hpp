// Between JSON and SQLite values. Parameters: null → NULL, boolean → 0/1, an integer →
// INTEGER (above the signed 64-bit range: REAL), another number → REAL, string → TEXT.
// Rows: INTEGER and REAL → number (a non-finite REAL → null), TEXT → string, NULL → null,
// BLOB → array of byte numbers.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "db/statement.hpp"
#include "support/ipc_value.hpp"
#include "support/json.hpp"

namespace vantle::db {

// Binds a JSON scalar; answers false, binding nothing, for an array or an object.
Result<bool> bind_json_scalar(Statement& st, int index, const json::Json& value);

// Binds the page's values to every parameter of st: "?NNN", "$NNN", ":NNN" and "@NNN"
// take value NNN (SQLite would number "$2, $1" by first appearance instead); the i-th
// parameter otherwise (an anonymous "?", another name) takes value offset + i, so the
// statements of a script take their "?" values one after another: offset moves past the
// statement's parameters when it has such positional ones. Arrays and objects are bound as
// their JSON text. Too few values is an error.
Result<void> bind_page_values(Statement& st, std::span<const json::Json> values, std::size_t& offset);

// Appends the statement's remaining rows compactly, the column names written once:
// {"columns":[names],"values":[the first row's values, then the next row's, ...],"rows":N}.
// The page library turns this back into one object per row, keyed by column name in
// column order. A long answer spills into its memory file as the rows are written.
Result<void> append_rows_json(Statement& st, RawJson& answer);

}  // namespace vantle::db

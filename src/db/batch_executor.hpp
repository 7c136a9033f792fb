// The batch command's executor: a list of statements with JSON parameters, run in one
// transaction that rolls back on the first failure, each optionally checked against the
// number of rows it must change (a compare-and-set the page relies on).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "db/db_frame.hpp"
#include "support/ipc_value.hpp"
#include "support/json.hpp"

namespace vantle::db {

// One statement of a batch; its keys are snake_case on the wire. It views the call's
// arguments it was read from, which must outlive it.
struct BatchStatement {
    std::string_view sql;
    std::span<const json::Json> params;          // absent: none; present: must be an array
    std::optional<std::uint64_t> expected_rows;  // absent or null: no check
};

// Binds one parameter; arrays and objects are refused with the text the page sees.
Result<void> bind_json_value(Statement& st, int index, const json::Json& value);

// Runs the statements in one transaction on db's pool; null once committed.
IpcResult execute_batch_in_pool(AppDb& db, const std::vector<BatchStatement>& statements);

}  // namespace vantle::db

namespace vantle::json {

// An object with `sql`, `params`, `expected_rows`, or an array of one to three of them in
// that order. A present `params` must be an array: null is refused, unlike a plain optional.
template <>
struct Reader<db::BatchStatement> {
    static Result<db::BatchStatement> read(const Json& v);
};

}  // namespace vantle::json

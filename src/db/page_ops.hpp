// The page's operations on the registry ("plugin:sql|load", "execute", "select", "close"),
// each reading its arguments from the call's JSON object. They all run on the page
// connection of their database; failures answer SQLite's own message text.
#pragma once

#include <filesystem>

#include "db/registry.hpp"
#include "support/ipc_value.hpp"

namespace vantle::db {

// {db} → db. Opens or creates the file in folder and registers it; loading a database
// that is already open resets its page connection.
IpcResult page_load(Registry& registry, const json::Json& args, const std::filesystem::path& folder);

// {db, query, values?} → {rowsAffected, lastInsertId}. The query may be a script of
// several statements: they run in order and the run stops at the first failure. A
// transaction that the failed script opened is rolled back, so the connection never stays
// inside a half-done script.
IpcResult page_execute(Registry& registry, const json::Json& args);

// {db, query, values?} → the rows, as compact JSON text (see values.hpp for the form and the
// mapping of values).
IpcResult page_select(Registry& registry, const json::Json& args);

// {db, query, values?} → the first row's first value as its text's UTF-8 bytes (none for no
// row or NULL). A long text read this way reaches the page without being written as JSON
// and parsed back there, which holds the page up for as long as the text is long.
IpcResult page_select_text(Registry& registry, const json::Json& args);

// {db} → null. Unregisters the database.
IpcResult page_close(Registry& registry, const json::Json& args);

}  // namespace vantle::db

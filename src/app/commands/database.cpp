/*
 * Runs a page's batch of statements on the application database; a malformed batch fails before
 * the database is asked for.
 */
#include "app/commands/commands.hpp"
#include "db/batch_executor.hpp"

namespace vantle::app::commands {

IpcResult db_execute_batch(const CommandCall& call) {
    auto statements = VANTLE_ARG(call, std::vector<db::BatchStatement>, "statements");
    auto db = VANTLE_TRY(app_db_pool(call));
    return execute_batch_in_pool(db, statements);
}

}  // namespace vantle::app::commands

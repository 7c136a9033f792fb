/*
 * Leads from a call to its database, kept here because the header only forward-declares db::AppDb.
 */
#include "app/command_call.hpp"

#include "db/db_frame.hpp"

namespace vantle::app {

Result<db::AppDb> app_db_pool(const CommandCall& call) { return db::app_db_pool(call.context().sql); }

}  // namespace vantle::app

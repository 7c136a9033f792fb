/*
 * Deletes books and topics and moves books between topics. Each command reads its argument, takes
 * the application database, lets the library code work on its pool and answers null, or the first
 * error met on the way.
 */
#include "library/library.hpp"
#include "app/commands/commands.hpp"
#include "db/db_frame.hpp"

namespace vantle::app::commands {

IpcResult delete_book_with_degrade(const CommandCall& call) {
    auto input = VANTLE_ARG(call, library::DeleteBookInput, "input");
    auto db = VANTLE_TRY(app_db_pool(call));
    VANTLE_TRY_VOID(library::delete_book_in_pool(db.pool(), input.book_id));
    return null_result();
}

IpcResult delete_topic_with_degrade(const CommandCall& call) {
    auto topic_id = VANTLE_ARG(call, std::string, "topicId");
    auto db = VANTLE_TRY(app_db_pool(call));
    VANTLE_TRY_VOID(library::delete_topic_in_pool(db.pool(), topic_id));
    return null_result();
}

IpcResult move_book_to_topic(const CommandCall& call) {
    auto input = VANTLE_ARG(call, library::MoveBookInput, "input");
    auto db = VANTLE_TRY(app_db_pool(call));
    // now_ms is passed as a function, not called here, so the library code decides when the clock
    // is read.
    VANTLE_TRY_VOID(library::move_book_in_pool(db.pool(), input, db::now_ms));
    return null_result();
}

}  // namespace vantle::app::commands

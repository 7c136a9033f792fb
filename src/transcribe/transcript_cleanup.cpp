/*
 * Runs one prepared UPDATE for each entry inside a single transaction, and commits only after the
 * last one has succeeded.
 */
#include "transcribe/transcript_cleanup.hpp"

namespace vantle::transcribe {

Result<void> write_transcript_cleanup(db::Pool& pool, std::string_view book_id,
                                      const std::vector<CleanupUpdate>& updates) {
    auto tx = VANTLE_TRY(pool.begin());
    {
        // The inner block ends the statement's life before the commit.
        auto update = VANTLE_TRY(tx.prepare(
            "UPDATE transcript_segments SET clean_text = ?, paragraph = ? WHERE book_id = ? AND idx = ?"));
        for (const auto& u : updates) {
            VANTLE_TRY_VOID(update.bind_all(u.clean_text, u.paragraph, book_id, u.idx));
            VANTLE_TRY(update.run());
            update.reset();
        }
    }
    return tx.commit();
}

}  // namespace vantle::transcribe

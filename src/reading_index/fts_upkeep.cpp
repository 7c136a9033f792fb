#include "reading_index/fts_upkeep.hpp"

#include <unordered_map>
#include <unordered_set>

#include "fts/fts_tokenize.hpp"
#include "reading_index/chunk_fts_table.hpp"

namespace vantle::reading_index {

namespace {

// chunk_fts.chunk_id is not indexed, so asking for one chunk's row scans the whole table.
// Each call therefore reads the table once, inside its transaction (immediate, so no other
// writer adds or removes a row meanwhile), keeping the rows of the chunks it handles.
// chunk_id → rowids (normally one).
using FtsRows = std::unordered_map<std::string, std::vector<std::int64_t>>;

template <class Wanted>
Result<FtsRows> fts_rows_of(db::Transaction& tx, const Wanted& wanted) {
    FtsRows rows;
    auto st = VANTLE_TRY(tx.prepare("SELECT rowid, chunk_id FROM chunk_fts"));
    while (VANTLE_TRY(st.step())) {
        if (st.column_type(1) != SQLITE_TEXT) continue;
        std::string id = st.text(1);
        if (wanted.contains(id)) rows[std::move(id)].push_back(st.int64(0));
    }
    return rows;
}

// The context without its book-title header, a line feed, then the text.
std::string joined_document(std::string_view context, std::string_view text) {
    std::string doc(fts::strip_book_title_prefix(context));
    doc += '\n';
    doc += text;
    return doc;
}

}  // namespace

Result<std::uint64_t> backfill_chunk_fts_in_pool(db::AppDb& db, const std::string& book_id) {
    {
        auto conn = VANTLE_TRY(db.connection());
        if (!VANTLE_TRY(chunk_fts_exists(*conn))) return std::uint64_t(0);
    }

    struct Chunk {
        std::string id;
        std::string text;
        std::optional<std::string> context;
    };
    // The chunks are read inside the transaction too, so a chapter rewritten meanwhile
    // cannot leave rows for paragraphs that are gone.
    auto tx = VANTLE_TRY(db.begin_immediate());
    std::vector<Chunk> chunks;
    std::unordered_set<std::string> ids;
    {
        auto st =
            VANTLE_TRY(tx.prepare("SELECT id, text, context_text FROM paragraph_chunks WHERE book_id = ?1"));
        VANTLE_TRY_VOID(st.bind(1, book_id));
        while (VANTLE_TRY(st.step())) {
            // The chapter writer always stores text; anything else cannot be indexed.
            if (st.column_type(0) != SQLITE_TEXT || st.column_type(1) != SQLITE_TEXT) continue;
            chunks.push_back({st.text(0), st.text(1), st.optional_text(2)});
            ids.insert(chunks.back().id);
        }
    }
    const FtsRows indexed = VANTLE_TRY(fts_rows_of(tx, ids));

    std::uint64_t added = 0;
    for (const auto& c : chunks) {
        if (indexed.contains(c.id)) continue;
        const std::string tokens = fts::fts_tokenize(
            c.context && !c.context->empty() ? joined_document(*c.context, c.text) : c.text);
        // The paragraph's own book, which the query above fixed to book_id.
        VANTLE_TRY(tx.execute("INSERT INTO chunk_fts (tokens, chunk_id, book_id) VALUES (?1, ?2, ?3)", tokens,
                              c.id, book_id));
        ++added;
    }
    VANTLE_TRY_VOID(tx.commit());
    return added;
}

Result<void> update_chunk_contexts_in_pool(db::AppDb& db, const std::vector<ChunkContextInput>& items) {
    auto tx = VANTLE_TRY(db.begin_immediate());
    const bool fts = VANTLE_TRY(chunk_fts_table_exists(tx));
    FtsRows indexed;
    if (fts && !items.empty()) {
        std::unordered_set<std::string> ids;
        for (const auto& item : items) ids.insert(item.chunk_id);
        indexed = VANTLE_TRY(fts_rows_of(tx, ids));
    }

    for (const auto& item : items) {
        VANTLE_TRY(tx.execute("UPDATE paragraph_chunks SET context_text = ?1 WHERE id = ?2",
                              item.context_text, item.chunk_id));
        if (!fts) continue;
        std::string text, book_id;
        {
            auto st = VANTLE_TRY(tx.prepare("SELECT text, book_id FROM paragraph_chunks WHERE id = ?1"));
            VANTLE_TRY_VOID(st.bind(1, item.chunk_id));
            if (!VANTLE_TRY(st.step())) continue;
            text = st.text(0);
            book_id = st.text(1);
        }
        const std::string tokens = fts::fts_tokenize(joined_document(item.context_text, text));
        auto& rows = indexed[item.chunk_id];
        for (std::int64_t rowid : rows)
            VANTLE_TRY(tx.execute("UPDATE chunk_fts SET tokens = ?1 WHERE rowid = ?2", tokens, rowid));
        if (rows.empty()) {
            // A new row belongs to the chunk's own book: under another book's id the chunk
            // would be found in that book and never in its own.
            VANTLE_TRY(tx.execute("INSERT INTO chunk_fts (tokens, chunk_id, book_id) VALUES (?1, ?2, ?3)",
                                  tokens, item.chunk_id, book_id));
            rows.push_back(sqlite3_last_insert_rowid(tx.connection().handle()));
        }
    }
    return tx.commit();
}

}  // namespace vantle::reading_index

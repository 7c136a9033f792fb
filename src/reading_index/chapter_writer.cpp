#include "reading_index/chapter_writer.hpp"

#include "fts/fts_tokenize.hpp"
#include "reading_index/chunk_fts_table.hpp"

namespace vantle::reading_index {

Result<void> write_chapter_phase1_in_pool(db::AppDb& db, const ChapterChunkInput& chapter,
                                          const std::vector<ParagraphChunkInput>& paragraphs,
                                          const std::vector<SentenceInputV2>& sentences) {
    // Tokenized before the write lock is taken: segmenting is the slow part and needs no
    // database.
    std::vector<std::string> tokens;
    tokens.reserve(paragraphs.size());
    for (const auto& p : paragraphs) tokens.push_back(fts::fts_tokenize(p.text));

    // Immediate: the probe reads before the first write, and a deferred transaction would
    // then fail at once instead of waiting when another writer commits in between.
    auto tx = VANTLE_TRY(db.begin_immediate());
    const std::int64_t now = db::now_ms();
    const bool fts = VANTLE_TRY(chunk_fts_table_exists(tx));

    const std::string& book = chapter.book_id;
    const std::string& href = chapter.chapter_href;
    // The full-text rows are found through the paragraph rows, so they go first.
    if (fts)
        VANTLE_TRY(tx.execute(
            "DELETE FROM chunk_fts WHERE chunk_id IN (SELECT id FROM paragraph_chunks WHERE "
            "chapter_chunk_id IN (SELECT id FROM chapter_chunks WHERE book_id = ? AND chapter_href = ?))",
            book, href));
    VANTLE_TRY(tx.execute("DELETE FROM sentences WHERE book_id = ? AND chapter_href = ?", book, href));
    VANTLE_TRY(tx.execute(
        "DELETE FROM paragraph_chunks WHERE chapter_chunk_id IN (SELECT id FROM chapter_chunks WHERE "
        "book_id = ? AND chapter_href = ?)",
        book, href));
    VANTLE_TRY(tx.execute("DELETE FROM chapter_chunks WHERE book_id = ? AND chapter_href = ?", book, href));

    VANTLE_TRY(tx.execute(
        "INSERT OR IGNORE INTO chapter_chunks (id, book_id, chapter_href, chapter_title, char_count, "
        "cfi_start, cfi_end, summary_order, extraction_status, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)",
        chapter.id, book, href, chapter.chapter_title, chapter.char_count, chapter.cfi_start, chapter.cfi_end,
        chapter.summary_order, now, now));

    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const auto& p = paragraphs[i];
        const std::uint64_t inserted = VANTLE_TRY(tx.execute(
            "INSERT OR IGNORE INTO paragraph_chunks (id, book_id, chapter_chunk_id, text, char_count, "
            "cfi_start, cfi_end, seq, struct_group_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            p.id, p.book_id, p.chapter_chunk_id, p.text, p.char_count, p.cfi_start, p.cfi_end, p.seq,
            p.struct_group_id));
        // An id that another chapter's row already holds keeps that row; indexing this text
        // under it would make searches find the chunk for words it does not contain.
        if (fts && inserted == 1)
            VANTLE_TRY(tx.execute("INSERT INTO chunk_fts (tokens, chunk_id, book_id) VALUES (?, ?, ?)",
                                  tokens[i], p.id, p.book_id));
    }

    for (const auto& s : sentences)
        VANTLE_TRY(tx.execute(
            "INSERT OR IGNORE INTO sentences (id, book_id, chapter_href, chunk_id, seq_in_chunk, ordinal, "
            "text, cfi_range, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            s.id, s.book_id, s.chapter_href, s.chunk_id, s.seq_in_chunk, s.ordinal, s.text, s.cfi_range,
            s.created_at));

    VANTLE_TRY(tx.execute(
        "INSERT INTO mm_book_status (book_id, phase1_done, phase2_done, created_at, updated_at) "
        "VALUES (?, 0, 0, ?, ?) ON CONFLICT(book_id) DO UPDATE SET updated_at = excluded.updated_at",
        book, now, now));
    return tx.commit();
}

}  // namespace vantle::reading_index

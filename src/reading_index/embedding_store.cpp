/*
 * Turns each vector into a blob and upserts it inside one transaction, which an early return
 * leaves before the commit.
 */
#include "reading_index/embedding_store.hpp"

#include "vector/vector_blob.hpp"

namespace vantle::reading_index {

Result<void> write_chunk_embeddings_in_pool(db::AppDb& db, const std::vector<ChunkEmbeddingInput>& items) {
    // Deferred is enough: every statement writes, none reads first.
    auto tx = VANTLE_TRY(db.begin());
    for (const auto& item : items) {
        // A negative dim is refused before the cast could wrap it; dim 3 with two values fails
        // too, while dim 0 with no values passes.
        if (item.dim < 0 || std::uint64_t(item.dim) != item.embedding.size())
            return make_error("chunk " + item.chunk_id + ": 向量维度不符：实际 " +
                              std::to_string(item.embedding.size()) +
                              " 维，声明 dim=" + std::to_string(item.dim));
        const auto blob = vector::f32_to_blob(item.embedding);
        // The update leaves book_id alone, so vector search, which filters on it, still finds the
        // chunk under its first book.
        VANTLE_TRY(
            tx.execute("INSERT INTO chunk_embeddings (chunk_id, book_id, embedding, dim, model, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(chunk_id) DO UPDATE SET "
                       "embedding = excluded.embedding, dim = excluded.dim, model = excluded.model, "
                       "created_at = excluded.created_at",
                       item.chunk_id, item.book_id, blob, item.dim, item.model, item.created_at));
    }
    return tx.commit();
}

}  // namespace vantle::reading_index

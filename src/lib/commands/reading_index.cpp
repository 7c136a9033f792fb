#include "lib/commands/commands.hpp"

namespace vantle::lib::commands {

using json::Json;
using Strings = std::vector<std::string>;

IpcResult write_chapter_phase1(const CommandCall& call) {
    VANTLE_ARG(call, Json, "chapterChunk");
    VANTLE_ARG(call, std::vector<Json>, "paragraphChunks");
    VANTLE_ARG(call, std::vector<Json>, "sentences");
    return not_available(call.command());
}

IpcResult write_chunk_embeddings_batch(const CommandCall& call) {
    VANTLE_ARG(call, std::vector<Json>, "embeddings");
    return not_available(call.command());
}

IpcResult search_similar_chunks(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "bookId");
    VANTLE_ARG(call, std::vector<float>, "queryEmbedding");
    VANTLE_ARG(call, std::int64_t, "topK");
    VANTLE_OPT_ARG(call, Strings, "chapterChunkIds");
    return not_available(call.command());
}

IpcResult search_chunks_fts(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "bookId");
    VANTLE_ARG(call, std::string, "query");
    VANTLE_ARG(call, std::int64_t, "topK");
    VANTLE_OPT_ARG(call, Strings, "chapterChunkIds");
    return not_available(call.command());
}

IpcResult backfill_chunk_fts(const CommandCall& call) {
    VANTLE_ARG(call, std::string, "bookId");
    return not_available(call.command());
}

IpcResult update_chunk_contexts_batch(const CommandCall& call) {
    VANTLE_ARG(call, std::vector<Json>, "items");
    return not_available(call.command());
}

}  // namespace vantle::lib::commands

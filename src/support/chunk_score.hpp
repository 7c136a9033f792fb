// The shared search hit of the full-text and vector searches, and its JSON form.
#pragma once

#include <span>
#include <string>

namespace vantle {

struct ChunkScore {
    std::string chunk_id;
    float score = 0;  // higher is better
};

// Appends the list `[{"chunkId":"…","score":…},…]`, each score in its shortest
// single-precision form (a float widened to double would print 0.10000000149011612 for
// 0.1), and null for a score that is not finite.
void append_chunk_scores_json(std::string& out, std::span<const ChunkScore> results);

}  // namespace vantle

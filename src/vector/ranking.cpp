/*
 * Orders search hits by score and writes the answer as JSON. The sort runs on small keys of score
 * and position, so a full hit is moved only once, after the order is settled. Those positions
 * refer to the caller's vector, which therefore stays untouched until the ranked hits replace it.
 */
#include "vector/ranking.hpp"

#include <algorithm>

namespace vantle::vector {

namespace {

struct Key {
    float score;
    std::uint32_t index;
};

// Bottom-up merge sort; the right run's head goes first only when it scores strictly
// higher, so ties and NaNs keep the earlier hit first.
void merge_sort(std::vector<Key>& keys) {
    std::vector<Key> buffer(keys.size());
    // Runs double in length each pass. With 5 keys the widths are 1, 2 and 4, and the last pass
    // merges keys 0-3 with key 4 alone.
    for (std::size_t width = 1; width < keys.size(); width *= 2) {
        for (std::size_t lo = 0; lo < keys.size(); lo += 2 * width) {
            // Clamping both ends leaves a short tail with an empty right run, which is copied
            // through unchanged.
            const std::size_t mid = std::min(lo + width, keys.size());
            const std::size_t hi = std::min(lo + 2 * width, keys.size());
            std::size_t l = lo, r = mid, out = lo;
            while (l < mid && r < hi) buffer[out++] = keys[r].score > keys[l].score ? keys[r++] : keys[l++];
            while (l < mid) buffer[out++] = keys[l++];
            while (r < hi) buffer[out++] = keys[r++];
        }
        keys.swap(buffer);
    }
}

}  // namespace

void rank_hits(std::vector<ChunkScore>& hits, std::size_t top_k) {
    std::vector<Key> keys(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) keys[i] = {hits[i].score, std::uint32_t(i)};
    merge_sort(keys);
    std::vector<ChunkScore> ranked;
    ranked.reserve(std::min(top_k, hits.size()));
    for (std::size_t i = 0; i < keys.size() && i < top_k; ++i)
        ranked.push_back(std::move(hits[keys[i].index]));
    // Hits ranked past top_k go away with the old vector.
    hits = std::move(ranked);
}

std::string search_result_json(const std::vector<ChunkScore>& results, std::uint64_t skipped) {
    std::string out = "{\"results\":";
    append_chunk_scores_json(out, results);
    out += ",\"skipped\":" + std::to_string(skipped) + "}";
    return out;
}

}  // namespace vantle::vector

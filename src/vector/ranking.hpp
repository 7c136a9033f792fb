// Ordering the hits of a search and writing its answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/chunk_score.hpp"

namespace vantle::vector {

// Highest score first, then cut to the first top_k. Stable: equal scores keep their order,
// and any comparison involving a NaN counts as equal (a merge sort, which needs no strict
// weak order to stay well-defined).
void rank_hits(std::vector<ChunkScore>& hits, std::size_t top_k);

// `{"results":[…],"skipped":N}`: the answer of search_similar_chunks.
std::string search_result_json(const std::vector<ChunkScore>& results, std::uint64_t skipped);

}  // namespace vantle::vector

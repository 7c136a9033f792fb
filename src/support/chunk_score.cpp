/*
 * Writes the hits as JSON by hand, leaving the string escaping to the JSON library and formatting
 * the scores itself.
 */
#include "support/chunk_score.hpp"

#include <charconv>
#include <cmath>

#include "support/json.hpp"

namespace vantle {

void append_chunk_scores_json(std::string& out, std::span<const ChunkScore> results) {
    out.push_back('[');
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += "{\"chunkId\":";
        out += json::dump(json::Json(results[i].chunk_id));
        out += ",\"score\":";
        const float score = results[i].score;
        if (std::isfinite(score)) {
            char buf[32];
            // Without a precision, to_chars gives the shortest text that reads back as the same
            // float, well within 32 characters. It adds no terminator, so r.ptr marks the end.
            const auto r = std::to_chars(buf, buf + sizeof buf, score);
            out.append(buf, r.ptr);
        } else {
            out += "null";
        }
        out.push_back('}');
    }
    out.push_back(']');
}

}  // namespace vantle

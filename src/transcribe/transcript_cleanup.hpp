// The cleaned text and paragraph numbers that the page's LLM clean-up gives a book's
// transcript rows, stored in one transaction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "db/pool.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vantle::transcribe {

struct CleanupUpdate {
    std::int64_t idx = 0;
    std::string clean_text;
    std::int64_t paragraph = 0;
};

// Sets clean_text and paragraph of each numbered row of the book, all or none; a number
// without a row changes nothing.
Result<void> write_transcript_cleanup(db::Pool& pool, std::string_view book_id,
                                      const std::vector<CleanupUpdate>& updates);

}  // namespace vantle::transcribe

namespace vantle::json {

template <>
struct Record<transcribe::CleanupUpdate> {
    static constexpr std::string_view name = "CleanupUpdate";
    static constexpr auto fields = std::make_tuple(field("idx", &transcribe::CleanupUpdate::idx),
                                                   field("cleanText", &transcribe::CleanupUpdate::clean_text),
                                                   field("paragraph", &transcribe::CleanupUpdate::paragraph));
};

}  // namespace vantle::json

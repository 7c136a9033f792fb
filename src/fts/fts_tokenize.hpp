// The full-text tokens of a text: what chunk_fts.tokens stores and what a search query is
// turned into, so the index and the queries always agree. Used by the chapter writer, the
// backfill and the search.
#pragma once

#include <string>
#include <string_view>

namespace vantle::fts {

// The text's search terms joined by single blanks: the segments of WORD_SEGMENTER's search
// mode (HMM on), each trimmed of Unicode White_Space and lower-cased with the
// locale-independent full mapping, empty ones dropped. A blank text answers "" without
// creating the segmenter. Never fails; invalid UTF-8 is repaired
// first (U+FFFD for each maximal invalid sequence). Any thread.
std::string fts_tokenize(std::string_view text);

// The text after a leading "本段出自《…》" book-title header (up to the first "》"), or the
// whole text when it has no such header. Nothing is trimmed; nothing is copied.
std::string_view strip_book_title_prefix(std::string_view text);

}  // namespace vantle::fts

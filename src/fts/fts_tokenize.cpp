/*
 * Turns text into lower-cased search terms separated by single blanks. The bytes are decoded into
 * code points plus a table of byte offsets; the segmenter works on the code points, and the
 * offsets lead back to the bytes of a term. Lower-casing takes a byte-wise path where it can and
 * goes through ICU's UTF-16 functions otherwise. A separate helper cuts a leading book-title
 * header and shares no state with the tokenizer.
 */
#include "fts/fts_tokenize.hpp"

#include <cstdint>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "fts/utf8.hpp"
#include "fts/word_segmenter.hpp"
#include "support/utf8.hpp"

namespace vantle::fts {
namespace {

bool white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Appends the lower-case form of one term. Most terms are Han or ASCII and never reach ICU;
// the rest go through the root locale's full mapping, which handles one-to-many results
// and the final sigma within the term.
void append_lower(std::string& out, std::string_view bytes, std::u32string_view cps) {
    bool simple = true;
    for (char32_t c : cps) {
        if (c >= 0x80 && u_tolower(static_cast<UChar32>(c)) != static_cast<UChar32>(c)) {
            simple = false;
            break;
        }
    }
    if (simple) {
        // Bytes of multi-byte characters lie outside A to Z, so they are copied unchanged.
        for (char ch : bytes) out.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
        return;
    }
    std::u16string src;
    for (char32_t c : cps) {
        if (c < 0x10000) {
            src.push_back(static_cast<char16_t>(c));
        } else {
            // Folds the subtraction of 0x10000 into the constant: U+10400 gives 0xD7C0 + 0x41 =
            // 0xD801, then 0xDC00.
            src.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            src.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
    }
    std::u16string lower(src.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), src.data(),
                               static_cast<int32_t>(src.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU still returns the full length needed, so one retry suffices. An exactly
        // filled buffer only yields a "not terminated" warning, which U_FAILURE does not count.
        lower.assign(static_cast<std::size_t>(len), u'\0');
        status = U_ZERO_ERROR;
        len = u_strToLower(lower.data(), len, src.data(), static_cast<int32_t>(src.size()), "", &status);
    }
    if (U_FAILURE(status)) {  // cannot happen for well-formed input; keep the term as it is
        out.append(bytes);
        return;
    }
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U16_NEXT(lower.data(), i, len, c);
        utf8::append(out, static_cast<char32_t>(c));
    }
}

// `offsets` is also read at a segment's end, so it needs an entry for cps.size() when a term
// closes the text.
std::string tokenize(std::string_view text, const std::u32string& cps,
                     const std::vector<std::uint32_t>& offsets) {
    std::vector<Segment> segments;
    WORD_SEGMENTER->cut_for_search(cps, segments);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (Segment s : segments) {
        while (s.begin < s.end && white_space(cps[s.begin])) ++s.begin;
        while (s.end > s.begin && white_space(cps[s.end - 1])) --s.end;
        if (s.begin == s.end) continue;
        if (!out.empty()) out.push_back(' ');
        append_lower(out, text.substr(offsets[s.begin], offsets[s.end] - offsets[s.begin]),
                     std::u32string_view(cps).substr(s.begin, s.end - s.begin));
    }
    return out;
}

}  // namespace

std::string fts_tokenize(std::string_view text) {
    std::u32string cps;
    std::vector<std::uint32_t> offsets;
    // Terms are cut from the text's bytes, so those must be well-formed.
    std::string repaired;
    if (!utf8::decode(text, cps, offsets)) {
        // `text` views `repaired` from here on, so that string must outlive the tokenize call, and
        // the offsets must be rebuilt for the new bytes.
        repaired = vantle::utf8::decode_lossy(text);
        text = repaired;
        utf8::decode(text, cps, offsets);
    }
    bool blank = true;
    for (char32_t c : cps) {
        if (!white_space(c)) {
            blank = false;
            break;
        }
    }
    if (blank) return {};
    return tokenize(text, cps, offsets);
}

std::string_view strip_book_title_prefix(std::string_view text) {
    constexpr std::string_view kHeader = "本段出自《";
    constexpr std::string_view kClose = "》";
    if (!text.starts_with(kHeader)) return text;
    // Positions are bytes: in "本段出自《书》正文" the header takes 15, the mark is found at 18 and the
    // result starts at 21.
    const auto close = text.find(kClose, kHeader.size());
    if (close == std::string_view::npos) return text;
    return text.substr(close + kClose.size());
}

}  // namespace vantle::fts

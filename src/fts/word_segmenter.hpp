// The Chinese word segmenter behind full-text search: a prefix dictionary, the word graph
// of a text with its most probable route, a BEMS hidden Markov model (Viterbi) for runs
// the dictionary does not know, and the search mode that adds a long word's dictionary
// 2-grams and 3-grams before it. Its segments match those of the jieba library's
// cut_for_search(HMM=True) on the same dictionary, which is where its data comes from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fts/segmenter_table.hpp"

namespace vantle::fts {

// A piece of the text: the code points [begin, end).
struct Segment {
    std::uint32_t begin;
    std::uint32_t end;
    bool operator==(const Segment&) const = default;
};

// Read-only after construction: any number of threads may segment at once.
class WordSegmenter {
public:
    explicit WordSegmenter(SegmenterTable table);

    // Search mode with the HMM: the accurate cut, each word longer than two code points
    // preceded by its 2-grams that are dictionary words, and each longer than three by its
    // dictionary 3-grams as well. Segments come in text order of the words they belong to.
    void cut_for_search(std::u32string_view text, std::vector<Segment>& out) const;

    // The same on UTF-8 text, answering the segments' texts (invalid UTF-8 repaired first).
    std::vector<std::string> cut_for_search(std::string_view text) const;

private:
    struct Scratch;
    // Accurate mode with the HMM: the text cut into consecutive segments.
    void cut(std::u32string_view text, std::vector<Segment>& out) const;
    // The trie node reached from `node` by `c`; 0 when there is none.
    std::uint32_t child(std::uint32_t node, char32_t c) const;
    // True when the dictionary holds the word with a frequency above zero.
    bool is_word(const char32_t* first, const char32_t* last) const;
    void cut_block(std::u32string_view text, std::uint32_t begin, std::uint32_t end, Scratch& scratch,
                   std::vector<Segment>& out) const;
    void cut_unknown(std::u32string_view text, std::uint32_t begin, std::uint32_t end, Scratch& scratch,
                     std::vector<Segment>& out) const;
    void viterbi(std::u32string_view text, std::uint32_t begin, std::uint32_t end, Scratch& scratch,
                 std::vector<Segment>& out) const;

    SegmenterTable table_;
    // The root's children by code point (the root is the one node with thousands of them).
    std::vector<std::uint32_t> root_bmp_;
};

// The handle of the process-wide segmenter, created by the first caller and never released.
class LazyWordSegmenter {
public:
    constexpr LazyWordSegmenter() = default;
    LazyWordSegmenter(const LazyWordSegmenter&) = delete;
    LazyWordSegmenter& operator=(const LazyWordSegmenter&) = delete;

    // Creates the segmenter on first use; concurrent first callers wait for that one creation.
    const WordSegmenter& get() const;
    const WordSegmenter* operator->() const { return &get(); }
    const WordSegmenter& operator*() const { return get(); }

    // Whether the segmenter exists yet (creation is never triggered by this).
    bool created() const;
};

inline constinit LazyWordSegmenter WORD_SEGMENTER;

}  // namespace vantle::fts

// The word segmenter's data as the executable embeds it: a prefix trie of the dictionary
// with precomputed route weights, and the BEMS hidden Markov model. Built at build time by
// cmake/segmenter_table.py; read in place, never copied.
#pragma once

#include <cstdint>
#include <span>

namespace vantle::fts {

// Layout (little-endian, every section 16-byte aligned): magic "VSEGTAB2"; u32 node count,
// weight count, first HMM character, HMM character count, longest word, total size, edge
// hash bits, scan limit; u64 offsets of the sections: first_child[nodes + 1] u32,
// label[nodes] u32, weight[nodes] u16, weight_value[weights] f64, emit[4][hmm chars] f64,
// start[4] f64, trans[4][4] f64, edge_slot[1 << bits] u32.
struct SegmenterTable {
    // Node 0 is the root; the children of node i are the nodes first_child[i] to
    // first_child[i + 1] - 1, in increasing label (code point) order.
    std::span<const std::uint32_t> first_child;
    std::span<const std::uint32_t> label;
    // Index into weight_value; 0 means the node is only a prefix, not a word.
    std::span<const std::uint16_t> weight;
    // log(frequency) - log(total); weight_value[0] is the weight of an unknown character.
    std::span<const double> weight_value;
    char32_t hmm_first = 0;
    std::uint32_t hmm_count = 0;
    std::span<const double> emit;   // [state * hmm_count + (c - hmm_first)]
    std::span<const double> start;  // [state]
    std::span<const double> trans;  // [from * 4 + to]
    // The children of every node but the root that has more than scan_limit of them, by
    // open addressing on (node, code point); 0 marks an empty slot.
    std::span<const std::uint32_t> edge_slot;
    std::uint32_t edge_bits = 0;
    std::uint32_t scan_limit = 0;
    std::uint32_t max_word_length = 0;
};

// The embedded table, checked once; a table that fails the check is a build fault and ends
// the process, since the index and every query depend on it.
SegmenterTable embedded_segmenter_table();

}  // namespace vantle::fts

/*
 * Locates the segmenter table linked into the executable, checks it, and hands out a
 * SegmenterTable whose spans point straight into those bytes. Control runs one way: header fields
 * first, then the section lengths they imply, then each section's offset, and only then the
 * contents. The order matters, since each step reads memory that the step before has bounded. A
 * check that fails goes through corrupt(), which ends the process, so a caller gets a table or
 * nothing.
 */
#include "fts/segmenter_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" const unsigned char vantle_segmenter_table[];
extern "C" const unsigned char vantle_segmenter_table_end[];

namespace vantle::fts {
namespace {

// Does not return, so the checks below need no else branch and the code after them can rely on
// what they tested.
[[noreturn]] void corrupt(const char* what) {
    std::fprintf(stderr, "[fts] embedded segmenter table is corrupt: %s\n", what);
    std::abort();
}

// Copies the bytes out with memcpy, which is valid at any alignment, and reads them in the host's
// byte order.
std::uint32_t u32_at(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t u64_at(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

SegmenterTable embedded_segmenter_table() {
    const unsigned char* base = vantle_segmenter_table;
    const std::size_t size = static_cast<std::size_t>(vantle_segmenter_table_end - vantle_segmenter_table);
    constexpr std::size_t kSections = 8;
    // Magic, eight u32 fields and eight u64 offsets: 8 + 32 + 64 = 104 bytes, so the offsets start
    // at byte 40.
    constexpr std::size_t kHeader = 8 + 4 * 8 + 8 * kSections;
    if (size < kHeader || std::memcmp(base, "VSEGTAB2", 8) != 0) corrupt("bad header");
    const std::uint32_t nodes = u32_at(base + 8);
    const std::uint32_t weights = u32_at(base + 12);
    const std::uint32_t hmm_first = u32_at(base + 16);
    const std::uint32_t hmm_count = u32_at(base + 20);
    const std::uint32_t max_word = u32_at(base + 24);
    if (u32_at(base + 28) != size) corrupt("size mismatch");
    const std::uint32_t edge_bits = u32_at(base + 32);
    // Lookup shifts a 64-bit hash right by 64 - edge_bits; zero bits would make that a shift by
    // 64, which is undefined.
    if (edge_bits == 0 || edge_bits > 30) corrupt("bad edge hash");

    const std::size_t lengths[kSections] = {(nodes + 1) * sizeof(std::uint32_t),
                                            nodes * sizeof(std::uint32_t),
                                            nodes * sizeof(std::uint16_t),
                                            weights * sizeof(double),
                                            4 * hmm_count * sizeof(double),
                                            4 * sizeof(double),
                                            16 * sizeof(double),
                                            std::size_t{1} << edge_bits << 2};
    const unsigned char* at[kSections];
    for (std::size_t i = 0; i < kSections; ++i) {
        const std::uint64_t off = u64_at(base + 40 + 8 * i);
        // Testing off > size first keeps size - off from wrapping. With size 1000 and off 960, a
        // section of 48 bytes is refused because only 40 remain.
        if (off % 16 != 0 || off > size || lengths[i] > size - off) corrupt("section out of range");
        at[i] = base + off;
    }

    SegmenterTable t;
    t.first_child = {reinterpret_cast<const std::uint32_t*>(at[0]), nodes + 1};
    t.label = {reinterpret_cast<const std::uint32_t*>(at[1]), nodes};
    t.weight = {reinterpret_cast<const std::uint16_t*>(at[2]), nodes};
    t.weight_value = {reinterpret_cast<const double*>(at[3]), weights};
    t.emit = {reinterpret_cast<const double*>(at[4]), 4 * std::size_t{hmm_count}};
    t.start = {reinterpret_cast<const double*>(at[5]), 4};
    t.trans = {reinterpret_cast<const double*>(at[6]), 16};
    t.edge_slot = {reinterpret_cast<const std::uint32_t*>(at[7]), std::size_t{1} << edge_bits};
    t.edge_bits = edge_bits;
    t.scan_limit = u32_at(base + 36);
    t.hmm_first = static_cast<char32_t>(hmm_first);
    t.hmm_count = hmm_count;
    t.max_word_length = max_word;

    // The walk trusts these without further checks.
    if (nodes == 0 || weights == 0 || t.first_child[0] != 1 || t.first_child[nodes] != nodes)
        corrupt("bad trie");
    // Child ranges that start at 1, never decrease and end at nodes keep every child index inside
    // label, and leave 0 free to mean "no child".
    for (std::uint32_t i = 0; i < nodes; ++i) {
        if (t.first_child[i] > t.first_child[i + 1] || t.weight[i] >= weights) corrupt("bad node");
    }
    // Probing stops at an empty slot, so there must be one.
    std::size_t empty = 0;
    for (std::uint32_t slot : t.edge_slot) {
        if (slot >= nodes) corrupt("bad edge slot");
        empty += slot == 0;
    }
    if (empty == 0) corrupt("full edge hash");
    return t;
}

}  // namespace vantle::fts

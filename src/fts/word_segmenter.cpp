#include "fts/word_segmenter.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "fts/utf8.hpp"
#include "support/utf8.hpp"

namespace vantle::fts {
namespace {

// HMM states in table order; alphabetical, so "the larger state letter wins a tie" is "the
// larger index wins".
enum State : std::uint8_t { B = 0, E = 1, M = 2, S = 3 };
// The states each state may follow.
constexpr State kPrev[4][2] = {{E, S}, {B, M}, {M, B}, {S, E}};

bool ascii_alnum(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool han(char32_t c) { return c >= 0x4E00 && c <= 0x9FD5; }

// The first slot probed for (node, c); cmake/segmenter_table.py fills the table with the
// same function.
std::uint32_t edge_slot(std::uint32_t node, char32_t c, std::uint32_t bits) {
    return static_cast<std::uint32_t>(((std::uint64_t{node} << 21) | c) * 0x9E3779B97F4A7C15ull >>
                                      (64 - bits));
}

// The characters cut through the dictionary; everything else stands alone.
bool block_char(char32_t c) {
    return han(c) || ascii_alnum(c) || c == U'+' || c == U'#' || c == U'&' || c == U'.' || c == U'_' ||
           c == U'%' || c == U'-';
}

}  // namespace

// Working memory of one call, indexed by code point position.
struct WordSegmenter::Scratch {
    std::vector<double> route_weight;      // best weight of the rest of the block from i
    std::vector<std::uint32_t> route_end;  // last code point of the best word starting at i
    std::vector<std::uint8_t> back;        // Viterbi back pointers, 4 per observation
};

WordSegmenter::WordSegmenter(SegmenterTable table) : table_(table), root_bmp_(0x10000, 0) {
    for (std::uint32_t n = table_.first_child[0]; n < table_.first_child[1]; ++n) {
        if (table_.label[n] < 0x10000) root_bmp_[table_.label[n]] = n;
    }
}

std::uint32_t WordSegmenter::child(std::uint32_t node, char32_t c) const {
    if (node == 0 && c < 0x10000) return root_bmp_[c];
    const std::uint32_t lo = table_.first_child[node], hi = table_.first_child[node + 1];
    if (hi - lo <= table_.scan_limit) {
        for (std::uint32_t n = lo; n < hi; ++n) {
            if (table_.label[n] == c) return n;
            if (table_.label[n] > c) return 0;
        }
        return 0;
    }
    if (node == 0) {
        const std::uint32_t* first = table_.label.data() + lo;
        const std::uint32_t* last = table_.label.data() + hi;
        const std::uint32_t* p = std::lower_bound(first, last, static_cast<std::uint32_t>(c));
        return p != last && *p == c ? static_cast<std::uint32_t>(p - table_.label.data()) : 0;
    }
    const std::uint32_t mask = (1u << table_.edge_bits) - 1;
    for (std::uint32_t i = edge_slot(node, c, table_.edge_bits);; i = (i + 1) & mask) {
        const std::uint32_t n = table_.edge_slot[i];
        if (n == 0) return 0;
        if (n >= lo && n < hi && table_.label[n] == c) return n;
    }
}

bool WordSegmenter::is_word(const char32_t* first, const char32_t* last) const {
    std::uint32_t node = 0;
    for (const char32_t* p = first; p != last; ++p) {
        node = child(node, *p);
        if (node == 0) return false;
    }
    return node != 0 && table_.weight[node] != 0;
}

void WordSegmenter::cut(std::u32string_view text, std::vector<Segment>& out) const {
    Scratch scratch;
    const auto n = static_cast<std::uint32_t>(text.size());
    std::uint32_t i = 0;
    while (i < n) {
        if (block_char(text[i])) {
            std::uint32_t j = i + 1;
            while (j < n && block_char(text[j])) ++j;
            cut_block(text, i, j, scratch, out);
            i = j;
        } else {
            // Outside the blocks each character is a segment, "\r\n" being one.
            const std::uint32_t len = text[i] == U'\r' && i + 1 < n && text[i + 1] == U'\n' ? 2 : 1;
            out.push_back({i, i + len});
            i += len;
        }
    }
}

// One block: the most probable route through the word graph, then single characters that
// come in a row regrouped by the HMM unless together they are a dictionary word.
void WordSegmenter::cut_block(std::u32string_view text, std::uint32_t begin, std::uint32_t end,
                              Scratch& scratch, std::vector<Segment>& out) const {
    if (scratch.route_weight.size() < text.size() + 1) {
        scratch.route_weight.resize(text.size() + 1);
        scratch.route_end.resize(text.size() + 1);
    }
    double* weight = scratch.route_weight.data();
    std::uint32_t* best_end = scratch.route_end.data();
    const double* value = table_.weight_value.data();
    weight[end] = 0.0;
    for (std::uint32_t i = end; i-- > begin;) {
        // Candidates in increasing end order; a tie goes to the longer word.
        bool found = false;
        double best = 0.0;
        std::uint32_t best_j = i;
        std::uint32_t node = child(0, text[i]);
        for (std::uint32_t j = i; node != 0;) {
            if (const std::uint16_t w = table_.weight[node]; w != 0) {
                const double p = value[w] + weight[j + 1];
                if (!found || p >= best) best = p, best_j = j, found = true;
            }
            if (++j == end) break;
            node = child(node, text[j]);
        }
        if (!found) best = value[0] + weight[i + 1], best_j = i;
        weight[i] = best;
        best_end[i] = best_j;
    }

    auto flush = [&](std::uint32_t from, std::uint32_t to) {
        if (to - from == 1) {
            out.push_back({from, to});
        } else if (!is_word(text.data() + from, text.data() + to)) {
            cut_unknown(text, from, to, scratch, out);
        } else {
            for (std::uint32_t k = from; k < to; ++k) out.push_back({k, k + 1});
        }
    };
    std::uint32_t run = end;  // start of the pending single characters; end = none
    for (std::uint32_t x = begin; x < end;) {
        const std::uint32_t y = best_end[x] + 1;
        if (y - x == 1) {
            if (run == end) run = x;
        } else {
            if (run != end) flush(run, x), run = end;
            out.push_back({x, y});
        }
        x = y;
    }
    if (run != end) flush(run, end);
}

// A run the dictionary does not cover: Han stretches go through the HMM; the rest is cut
// into ASCII words and numbers (with an optional decimal part and percent sign) and the
// pieces between them.
void WordSegmenter::cut_unknown(std::u32string_view text, std::uint32_t begin, std::uint32_t end,
                                Scratch& scratch, std::vector<Segment>& out) const {
    std::uint32_t i = begin;
    while (i < end) {
        std::uint32_t j = i + 1;
        if (han(text[i])) {
            while (j < end && han(text[j])) ++j;
            viterbi(text, i, j, scratch, out);
            i = j;
            continue;
        }
        while (j < end && !han(text[j])) ++j;
        std::uint32_t gap = i;
        for (std::uint32_t k = i; k < j;) {
            if (!ascii_alnum(text[k])) {
                ++k;
                continue;
            }
            if (gap < k) out.push_back({gap, k});
            std::uint32_t m = k + 1;
            while (m < j && ascii_alnum(text[m])) ++m;
            if (m + 1 < j && text[m] == U'.' && ascii_digit(text[m + 1])) {
                m += 2;
                while (m < j && ascii_digit(text[m])) ++m;
            }
            if (m < j && text[m] == U'%') ++m;
            out.push_back({k, m});
            k = gap = m;
        }
        if (gap < j) out.push_back({gap, j});
        i = j;
    }
}

// BEMS Viterbi over a run of Han characters, then words from the best state path.
void WordSegmenter::viterbi(std::u32string_view text, std::uint32_t begin, std::uint32_t end,
                            Scratch& scratch, std::vector<Segment>& out) const {
    constexpr double kMinFloat = -3.14e100;
    const std::uint32_t n = end - begin;
    const double* emit = table_.emit.data();
    const double* trans = table_.trans.data();
    auto emission = [&](int state, char32_t c) {
        const std::uint32_t k = static_cast<std::uint32_t>(c - table_.hmm_first);
        return k < table_.hmm_count ? emit[state * std::size_t{table_.hmm_count} + k] : kMinFloat;
    };
    if (scratch.back.size() < 4 * std::size_t{n}) scratch.back.resize(4 * std::size_t{n});
    std::uint8_t* back = scratch.back.data();
    double v[4];
    for (int y = 0; y < 4; ++y) v[y] = table_.start[y] + emission(y, text[begin]);
    for (std::uint32_t t = 1; t < n; ++t) {
        double next[4];
        for (int y = 0; y < 4; ++y) {
            const double em = emission(y, text[begin + t]);
            const State a = kPrev[y][0], b = kPrev[y][1];
            const double pa = v[a] + trans[a * 4 + y] + em;
            const double pb = v[b] + trans[b * 4 + y] + em;
            const bool take_b = pb > pa || (pb == pa && b > a);
            next[y] = take_b ? pb : pa;
            back[4 * t + y] = take_b ? b : a;
        }
        std::copy(next, next + 4, v);
    }
    std::uint8_t state = v[S] >= v[E] ? S : E;
    // The path is read backwards into `back[4 * t]`'s first slot, which is no longer needed.
    for (std::uint32_t t = n; t-- > 0;) {
        const std::uint8_t prev = t > 0 ? back[4 * t + state] : 0;
        back[4 * t] = state;
        state = prev;
    }
    std::uint32_t word_begin = 0, next_i = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        switch (back[4 * i]) {
            case B:
                word_begin = i;
                break;
            case E:
                out.push_back({begin + word_begin, begin + i + 1}), next_i = i + 1;
                break;
            case S:
                out.push_back({begin + i, begin + i + 1}), next_i = i + 1;
                break;
            default:
                break;
        }
    }
    if (next_i < n) out.push_back({begin + next_i, end});
}

void WordSegmenter::cut_for_search(std::u32string_view text, std::vector<Segment>& out) const {
    std::vector<Segment> words;
    cut(text, words);
    const char32_t* s = text.data();
    for (const Segment& w : words) {
        const std::uint32_t len = w.end - w.begin;
        if (len > 2) {
            for (std::uint32_t i = w.begin; i + 2 <= w.end; ++i) {
                if (is_word(s + i, s + i + 2)) out.push_back({i, i + 2});
            }
        }
        if (len > 3) {
            for (std::uint32_t i = w.begin; i + 3 <= w.end; ++i) {
                if (is_word(s + i, s + i + 3)) out.push_back({i, i + 3});
            }
        }
        out.push_back(w);
    }
}

std::vector<std::string> WordSegmenter::cut_for_search(std::string_view text) const {
    std::u32string cps;
    std::vector<std::uint32_t> offsets;
    if (!utf8::decode(text, cps, offsets))
        return cut_for_search(std::string_view(vantle::utf8::decode_lossy(text)));
    std::vector<Segment> segments;
    cut_for_search(cps, segments);
    std::vector<std::string> out;
    out.reserve(segments.size());
    for (const Segment& s : segments)
        out.emplace_back(text.substr(offsets[s.begin], offsets[s.end] - offsets[s.begin]));
    return out;
}

namespace {
std::atomic<bool> segmenter_created{false};
}  // namespace

const WordSegmenter& LazyWordSegmenter::get() const {
    // Immortal on purpose: threads still segmenting while the process exits must never
    // see it destroyed.
    static const WordSegmenter* const instance = [] {
        const auto* made = new WordSegmenter(embedded_segmenter_table());
        segmenter_created.store(true, std::memory_order_release);
        return made;
    }();
    return *instance;
}

bool LazyWordSegmenter::created() const { return segmenter_created.load(std::memory_order_acquire); }

}  // namespace vantle::fts

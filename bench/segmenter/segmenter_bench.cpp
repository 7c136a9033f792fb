// Our segmenter's side of bench/segmenter: dictionary readiness in a fresh process, then
// search-mode throughput over a corpus (the texts of the segments collected, as Python's
// lcut_for_search collects them). Usage: segmenter_bench CORPUS REPEAT RUNS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fts/fts_tokenize.hpp"
#include "fts/word_segmenter.hpp"

using Clock = std::chrono::steady_clock;

// Everything is read and split before the first clock starts, so file access counts in none of the
// figures.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CORPUS REPEAT RUNS\n", argv[0]);
        return 2;
    }
    const int repeat = std::atoi(argv[2]);
    const int runs = std::atoi(argv[3]);
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    // bytes leaves out the newlines that getline strips: a 10-byte line with REPEAT 3 counts as
    // 30.
    for (int r = 0; r < repeat; ++r) {
        std::istringstream split(all.str());
        for (std::string line; std::getline(split, line, '\n');) bytes += line.size(), lines.push_back(line);
    }

    const auto t0 = Clock::now();
    // This must stay the first use of the segmenter in the process; after an earlier one, load_ms
    // could miss the loading.
    const auto& segmenter = vantle::fts::WORD_SEGMENTER.get();
    const double load_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("load_ms %.3f\n", load_ms);

    // Larger than any real time, so the first run replaces it. Keeping the fastest run leaves out
    // delays from other processes.
    double best = 1e300;
    std::size_t segments = 0;
    for (int r = 0; r < runs; ++r) {
        // Starts over in each run, so the printed count is that of one pass.
        segments = 0;
        const auto a = Clock::now();
        for (const auto& line : lines) segments += segmenter.cut_for_search(std::string_view(line)).size();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - a).count());
    }
    // For example, 5,000,000 bytes in 0.5 s print as 10 MB/s.
    std::printf("bytes %zu\nsegments %zu\ncut_mb_s %.3f\n", bytes, segments, bytes / 1e6 / best);

    best = 1e300;
    for (int r = 0; r < runs; ++r) {
        // The total length gives the tokenizer's output a use, and a total of zero exits with 1
        // rather than printing a rate.
        std::size_t out = 0;
        const auto a = Clock::now();
        for (const auto& line : lines) out += vantle::fts::fts_tokenize(line).size();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - a).count());
        if (out == 0) return 1;
    }
    std::printf("tokenize_mb_s %.3f\n", bytes / 1e6 / best);
    return 0;
}

// Our segmenter and fts_tokenize against Python jieba (Debian's python3-jieba, the source of
// the dictionary) on the committed corpus: Chinese prose, mixed Chinese/English/digits,
// punctuation, full-width forms and Unicode spaces.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fts/fts_tokenize.hpp"
#include "fts/word_segmenter.hpp"
#include "support/json.hpp"
#include "support/process.hpp"

namespace vantle::fts {
namespace {

// The macro has to expand to a string literal, as it is joined to the path while compiling. Both
// sides read this one path, so line i here is line i in the script.
const char* const kCorpus = VANTLE_TEST_FIXTURES "/fts/corpus.txt";

// For each corpus line: jieba's search-mode segments, and the token string the tokenizer
// must produce from them.
constexpr const char* kOracle = R"PY(
import json, sys
import jieba
jieba.setLogLevel(60)
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    lines = f.read().split("\n")
for s in lines:
    segments = jieba.lcut_for_search(s, HMM=True)
    tokens = " ".join(t for t in (w.strip().lower() for w in segments) if t)
    print(json.dumps([segments, tokens]))
)PY";

// Splits the way the script's split("\n") does, so that indexes agree. Binary mode leaves a "\r"
// in place, as newline="" does in Python.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    std::istringstream split(all.str());
    while (std::getline(split, line, '\n')) lines.push_back(line);
    // getline gives no empty piece after a final newline: "a\nb\n" yields two lines here but three
    // in Python. Without this push the line counts would differ.
    if (!all.str().empty() && all.str().back() == '\n') lines.push_back("");
    return lines;
}

// The two vectors run in parallel: entry i of both belongs to corpus line i.
struct Oracle {
    std::vector<std::vector<std::string>> segments;
    std::vector<std::string> tokens;
};

// Gives back an empty Oracle when the script can't be run, fails or prints a line that isn't JSON.
// The size check in the test then fails, so a partial answer is never compared.
Oracle run_oracle() {
    // Debian's interpreter: the one that sees python3-jieba, whatever comes first on PATH.
    process::Options options;
    options.time_limit = std::chrono::seconds(120);
    auto run = process::run({"/usr/bin/python3", "-c", kOracle, kCorpus}, options);
    Oracle out;
    if (!run.ok() || !run->success()) return out;
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
        auto v = json::parse(line);
        if (!v.ok()) return Oracle{};
        // json.dumps escapes line breaks inside strings, so one output line is one whole record:
        // segments first, token string second.
        out.segments.push_back((*v)[0].get<std::vector<std::string>>());
        out.tokens.push_back((*v)[1].get<std::string>());
    }
    return out;
}

// An empty string gives no tokens; two blanks in a row give an empty token between them.
std::vector<std::string> split_blanks(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string t; std::getline(in, t, ' ');) out.push_back(t);
    return out;
}

// Tokens in common (as multisets) over the larger of the two counts.
std::pair<std::size_t, std::size_t> agreement(const std::vector<std::string>& ours,
                                              const std::vector<std::string>& theirs) {
    // For ours {a, a, b} and theirs {a, b, c} the second "a" finds its count used up, so the
    // result is {2, 3}.
    std::map<std::string, int> count;
    for (const auto& t : theirs) ++count[t];
    std::size_t same = 0;
    for (const auto& t : ours) {
        if (auto it = count.find(t); it != count.end() && it->second > 0) --it->second, ++same;
    }
    // Dividing by the larger count makes both missing and surplus tokens lower the ratio.
    return {same, std::max(ours.size(), theirs.size())};
}

TEST(SegmenterAgainstJieba, AgreesWithSearchModeOnTheCorpus) {
    const auto lines = read_lines(kCorpus);
    const Oracle oracle = run_oracle();
    // This must stop the test, because the loop indexes the oracle by corpus line.
    ASSERT_EQ(oracle.segments.size(), lines.size()) << "could not run python3-jieba through /usr/bin/python3";

    std::size_t same_segments = 0, all_segments = 0, same_tokens = 0, all_tokens = 0, same_lines = 0;
    std::vector<std::string> mismatches;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto segments = WORD_SEGMENTER->cut_for_search(std::string_view(lines[i]));
        const auto [s_same, s_all] = agreement(segments, oracle.segments[i]);
        same_segments += s_same, all_segments += s_all;

        const std::string tokens = fts_tokenize(lines[i]);
        const auto [t_same, t_all] = agreement(split_blanks(tokens), split_blanks(oracle.tokens[i]));
        same_tokens += t_same, all_tokens += t_all;
        // Identity also needs equal order, which agreement() ignores, so a line can score in full
        // and still be listed as a mismatch.
        if (tokens == oracle.tokens[i] && segments == oracle.segments[i]) ++same_lines;
        else if (mismatches.size() < 20)
            mismatches.push_back("line " + std::to_string(i + 1) + ": ours [" + tokens + "] jieba [" +
                                 oracle.tokens[i] + "]");
    }
    // With nothing to compare the ratio is 1, which avoids dividing zero by zero.
    const double segment_ratio = all_segments ? double(same_segments) / all_segments : 1.0;
    const double token_ratio = all_tokens ? double(same_tokens) / all_tokens : 1.0;
    std::printf("[fts] agreement with jieba search mode: %zu/%zu lines identical, segments %.4f%%, tokens "
                "%.4f%% (%zu tokens)\n",
                same_lines, lines.size(), 100 * segment_ratio, 100 * token_ratio, all_tokens);
    for (const auto& m : mismatches) std::printf("  %s\n", m.c_str());
    RecordProperty("token_agreement", std::to_string(token_ratio));
    // The counts are pooled over the corpus, so long lines weigh more than short ones.
    EXPECT_GE(token_ratio, 0.99);
    EXPECT_GE(segment_ratio, 0.99);
}

}  // namespace
}  // namespace vantle::fts

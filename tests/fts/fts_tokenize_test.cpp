#include "fts/fts_tokenize.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "fts/search_chunks_fts.hpp"
#include "fts/utf8.hpp"
#include "fts/word_segmenter.hpp"

namespace vantle::fts {
namespace {

struct Case {
    const char* text;
    const char* tokens;
};

TEST(FtsTokenize, CutsLowerCasesAndJoinsTerms) {
    const Case cases[] = {
        {"我在北京大学读书，Hello World！ 中华人民共和国\u3000AT&T iPhone12 3.14%",
         "我 在 北京 大学 北京大学 读书 ， hello world ！ 中华 华人 人民 共和 共和国 中华人民共和国 at&t "
         "iphone12 3.14%"},
        // Punctuation stays a term, white space of every kind goes.
        {"你好，世界！", "你好 ， 世界 ！"},
        {"  前后\t空白\r\n\u00a0\u2028\u3000", "前后 空白"},
        {"a\r\nb", "a b"},
        // Only Han and ASCII runs go through the dictionary; any other character is a term
        // of its own, lower-cased with the full mapping (one-to-many included).
        {"ΣΑΣ", "σ α σ"},
        {"İstanbul", "i\u0307 stanbul"},
        {"ＡＢＣ１２３ａｂｃ", "ａ ｂ ｃ １ ２ ３ ａ ｂ ｃ"},
        {"STRASSE Straße ẞ", "strasse stra ß e ß"},
        {"ǅemal МОСКВА", "ǆ emal м о с к в а"},
        // Outside the Basic Multilingual Plane, and a byte that is not UTF-8.
        {"𠀀𪚥😀", "𠀀 𪚥 😀"},
        {"\xff中国", "\xef\xbf\xbd 中国"},
    };
    for (const Case& c : cases) EXPECT_EQ(fts_tokenize(c.text), c.tokens) << c.text;
}

TEST(FtsTokenize, TextsDifferingOnlyInLatinCaseGiveTheSameTokens) {
    EXPECT_EQ(fts_tokenize("Hello SQLite FTS5 用户手册 iPhone"),
              fts_tokenize("hELLO sqlite fts5 用户手册 IPHONE"));
}

// Over the whole corpus: never a blank at either end, never two in a row, nothing left
// that lower-casing would change, no white space inside a term.
TEST(FtsTokenize, TokenStringsKeepTheirShapeOnTheCorpus) {
    std::ifstream in(VANTLE_TEST_FIXTURES "/fts/corpus.txt", std::ios::binary);
    std::string line;
    int checked = 0;
    while (std::getline(in, line, '\n')) {
        const std::string t = fts_tokenize(line);
        ++checked;
        if (t.empty()) continue;
        EXPECT_NE(t.front(), ' ') << line;
        EXPECT_NE(t.back(), ' ') << line;
        EXPECT_EQ(t.find("  "), std::string::npos) << line;
        std::u32string cps;
        std::vector<std::uint32_t> offsets;
        ASSERT_TRUE(utf8::decode(t, cps, offsets)) << line;
        for (char32_t c : cps) {
            EXPECT_EQ(u_tolower(static_cast<UChar32>(c)), static_cast<UChar32>(c)) << line;
            if (c == U' ') continue;
            EXPECT_FALSE(u_isUWhiteSpace(static_cast<UChar32>(c))) << line;
        }
    }
    EXPECT_GT(checked, 300);
}

// In a fresh process: blank texts never create the segmenter; then concurrent first
// callers share the one creation and all get the same answer.
TEST(FtsTokenizeDeathTest, BlankTextsDoNotCreateTheSegmenterAndFirstUseIsShared) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (const char* blank : {"", " ", " \t\n\r\n", "\u3000\u3000", "\u00a0\u2028\u2029\u205f"}) {
                if (!fts_tokenize(blank).empty()) std::_Exit(2);
            }
            if (WORD_SEGMENTER.created()) std::_Exit(3);
            std::vector<std::string> got(8);
            std::vector<std::thread> threads;
            for (auto& g : got) threads.emplace_back([&g] { g = fts_tokenize("南京市长江大桥 Bridge"); });
            for (auto& t : threads) t.join();
            for (const auto& g : got) {
                if (g != "南京 京市 南京市 长江 大桥 长江大桥 bridge") std::_Exit(4);
            }
            std::_Exit(WORD_SEGMENTER.created() ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

TEST(StripBookTitlePrefix, RemovesOnlyTheLeadingHeader) {
    const Case cases[] = {
        {"本段出自《红楼梦》正文", "正文"},
        {"本段出自《书》\n正文", "\n正文"},
        {"本段出自《书》 正文", " 正文"},
        {"本段出自《没有结尾", "本段出自《没有结尾"},
        {" 本段出自《书》正文", " 本段出自《书》正文"},
        {"本段出自《》", ""},
        {"本段出自《书》正文里的《另一本》", "正文里的《另一本》"},
        {"本段出自", "本段出自"},
        {"正文", "正文"},
    };
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        const std::string_view got = strip_book_title_prefix(text);
        EXPECT_EQ(got, c.tokens) << c.text;
        EXPECT_EQ(got.data() + got.size(), text.data() + text.size())
            << "not a suffix of the text: " << c.text;
    }
}

TEST(FtsMatchExpression, QuotesEveryTermAsItsOwnPhrase) {
    const Case cases[] = {
        {"北京", "\"北京\""},
        {"北京 大学 ，", "\"北京\" OR \"大学\" OR \"，\""},
        {"a\"b", "\"a\"\"b\""},
        {"\"", "\"\"\"\""},
        {"and or not near(", "\"and\" OR \"or\" OR \"not\" OR \"near(\""},
    };
    for (const Case& c : cases) EXPECT_EQ(fts_match_expression(c.text), c.tokens) << c.text;
    EXPECT_EQ(fts_match_expression(std::string_view("a\0b \0", 5)), "\"a b\" OR \" \"");
}

}  // namespace
}  // namespace vantle::fts

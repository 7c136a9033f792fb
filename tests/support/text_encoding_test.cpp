#include "support/text_encoding.hpp"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace vantle::text {
namespace {

std::string paragraph(const std::string& name) {
    std::ifstream in(std::string(VANTLE_TEST_FIXTURES) + "/encodings/" + name + ".txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The UTF-8 text in another encoding, as glibc's iconv writes it.
std::string encoded(const std::string& text, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    EXPECT_NE(cd, iconv_t(-1)) << encoding;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* at = out.data();
    std::size_t out_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &at, &out_left), std::size_t(-1)) << encoding;
    iconv(cd, nullptr, nullptr, &at, &out_left);  // the closing shift sequence, if any
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// The bytes decoded as ICU's converter of that label reads them, in UTF-8.
std::string decoded(const std::string& bytes, const std::string& label) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> from(ucnv_open(label.c_str(), &status), ucnv_close);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> to(ucnv_open("UTF-8", &status), ucnv_close);
    EXPECT_TRUE(U_SUCCESS(status)) << label;
    if (U_FAILURE(status)) return {};
    std::string out(bytes.size() * 4 + 16, '\0');
    char* target = out.data();
    const char* source = bytes.data();
    ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, source + bytes.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << label;
    out.resize(std::size_t(target - out.data()));
    return out;
}

std::optional<std::string> label_of(const std::string& bytes) {
    auto found =
        detect_encoding(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!found) return std::nullopt;
    return found->label;
}

// Real paragraphs (translators' own text from Debian's manual pages and message catalogues)
// in the encodings their readers' files come in, each read back exactly.
TEST(TextEncoding, DetectsRealParagraphsInTheirEncodings) {
    struct Case {
        const char* text;
        const char* encoding;  // iconv's name
    };
    const Case cases[] = {
        {"zh-hans", "UTF-8"},    {"zh-hans", "GB18030"},  {"zh-hans", "GBK"},    {"zh-hans", "UTF-16LE"},
        {"zh-hans", "UTF-16BE"}, {"zh-hans", "UTF-32LE"}, {"zh-hant", "BIG5"},   {"zh-hant", "UTF-32BE"},
        {"ja", "SHIFT_JIS"},     {"ja", "EUC-JP"},        {"ja", "ISO-2022-JP"}, {"ja", "UTF-16LE"},
        {"ko", "EUC-KR"},        {"ko", "UTF-16BE"},      {"fr", "CP1252"},      {"de", "CP1252"},
        {"de", "ISO-8859-1"},    {"es", "ISO-8859-1"},    {"pl", "CP1250"},      {"pl", "ISO-8859-2"},
        {"cs", "CP1250"},        {"cs", "ISO-8859-2"},    {"ru", "CP1251"},      {"ru", "KOI8-R"},
        {"ru", "ISO-8859-5"},    {"ru", "UTF-16LE"},      {"ru", "UTF-32BE"},    {"uk", "CP1251"},
        {"uk", "KOI8-U"},        {"el", "CP1253"},        {"el", "ISO-8859-7"},  {"tr", "CP1254"},
        {"tr", "ISO-8859-9"},    {"he", "CP1255"},        {"ar", "CP1256"},      {"th", "TIS-620"},
        {"th", "UTF-16LE"},
    };
    for (const auto& c : cases) {
        std::string text = paragraph(c.text);
        std::string bytes = encoded(text, c.encoding);
        auto label = label_of(bytes);
        ASSERT_TRUE(label.has_value()) << c.text << " in " << c.encoding;
        EXPECT_EQ(decoded(bytes, *label), text) << c.text << " in " << c.encoding << " read as " << *label;
    }
}

TEST(TextEncoding, TakesValidUtf8AtOnceEvenWhenTheSampleCutsACharacter) {
    std::string text = paragraph("zh-hans");
    // Cut inside the last character: the sample of a longer file ends anywhere.
    for (std::size_t cut : {text.size() - 2, text.size() - 3, text.size() - 4}) {
        std::string bytes = text.substr(0, cut);
        EXPECT_EQ(label_of(bytes), "utf-8") << cut;
    }
    // Only the first kSampleLimit bytes count: a broken byte after them changes nothing.
    std::string longer;
    while (longer.size() <= kSampleLimit) longer += text;
    EXPECT_EQ(label_of(longer + "\xFF"), "utf-8");
    // A broken sequence inside the sample is no UTF-8.
    EXPECT_NE(label_of(text.substr(0, 300) + "\xFF" + text.substr(300)), "utf-8");
}

TEST(TextEncoding, TellsWideEncodingsOfAsciiTextFromAsciiBasedOnes) {
    std::string english = "The quick brown fox jumps over the lazy dog, again and again, all day long.\n";
    english += english + english;
    // ASCII text in UTF-16 or UTF-32 is full of NUL bytes, which no ASCII-based text holds.
    EXPECT_EQ(label_of(encoded(english, "UTF-16LE")), "utf-16le");
    EXPECT_EQ(label_of(encoded(english, "UTF-16BE")), "utf-16be");
    EXPECT_EQ(label_of(encoded(english, "UTF-32LE")), "utf-32le");
    // Plain ASCII reads the same in every ASCII-based encoding.
    auto plain = label_of(english);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(decoded(english, *plain), english);
    EXPECT_FALSE(label_of("").has_value());
}

// Whatever the bytes, the detector answers (binary files are renamed .txt too).
TEST(TextEncoding, AnswersForAnyBytes) {
    std::mt19937 random(7);
    for (std::size_t size : {1u, 2u, 3u, 17u, 4096u, 70000u}) {
        std::string bytes(size, '\0');
        for (char& b : bytes) b = char(random());
        (void)label_of(bytes);
    }
    SUCCEED();
}

}  // namespace
}  // namespace vantle::text

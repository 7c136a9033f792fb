#include "support/text_encoding.hpp"

#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "support/utf8.hpp"

namespace vantle::text {

namespace {

struct Decodable {
    const char* icu;    // ICU's name of the charset
    const char* label;  // what the page decodes it with
};

// ICU's charsets that the web view can decode. Some are given the superset that real files
// of that name hold: ICU tells ISO-8859-8 from windows-1255 only by C1 bytes, yet Hebrew
// files from Windows carry vowel points and the maqaf, which ISO-8859-8 leaves undefined;
// KOI8-U reads every Russian letter as KOI8-R does and has Ukrainian і, ї, є and ґ where
// KOI8-R has box-drawing characters; the web view reads ISO-8859-1 and -9 as windows-1252
// and -1254 anyway. EBCDIC and the ISO-2022 forms of Chinese and Korean are left out: the
// web view has no decoder for them. UTF-16 and UTF-32 are told apart here (wide_encoding).
constexpr std::array<Decodable, 23> kDecodable{{
    {"UTF-8", "utf-8"},
    {"Shift_JIS", "shift_jis"},
    {"ISO-2022-JP", "iso-2022-jp"},
    {"EUC-JP", "euc-jp"},
    {"GB18030", "gb18030"},
    {"Big5", "big5"},
    {"EUC-KR", "euc-kr"},
    {"ISO-8859-1", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"ISO-8859-2", "iso-8859-2"},
    {"windows-1250", "windows-1250"},
    {"ISO-8859-5", "iso-8859-5"},
    {"windows-1251", "windows-1251"},
    {"KOI8-R", "koi8-u"},
    {"ISO-8859-6", "iso-8859-6"},
    {"windows-1256", "windows-1256"},
    {"ISO-8859-7", "iso-8859-7"},
    {"windows-1253", "windows-1253"},
    {"ISO-8859-8", "windows-1255"},
    {"ISO-8859-8-I", "windows-1255"},
    {"windows-1255", "windows-1255"},
    {"ISO-8859-9", "windows-1254"},
    {"windows-1254", "windows-1254"},
}};

const Decodable* decodable(const char* icu_name) {
    for (const auto& d : kDecodable)
        if (std::strcmp(d.icu, icu_name) == 0) return &d;
    return nullptr;
}

// The 256 most frequent trigrams of Thai letters in TIS-620 (windows-874) bytes, counted
// over some 50,000 characters of Thai translations of desktop software, sorted.
constexpr std::array<std::uint32_t, 256> kThaiTrigrams{{
    0xA1A2C3, 0xA1B5E9, 0xA1B5EC, 0xA1B7CD, 0xA1C3C1, 0xA1C3D0, 0xA1D1B9, 0xA1D1BA, 0xA1D2C3, 0xA1D3C5,
    0xA1D3CB, 0xA1D4B4, 0xA1D4C7, 0xA1D8AD, 0xA1E0A1, 0xA2B3D0, 0xA2B5A2, 0xA2C3D0, 0xA2CDA7, 0xA2D5C2,
    0xA2E9CD, 0xA2E9D2, 0xA4C3D7, 0xA4C7D2, 0xA4E8D2, 0xA7A1D2, 0xA7A1D8, 0xA7A1EC, 0xA7A2CD, 0xA7C1D7,
    0xA7D2B9, 0xA7E1BE, 0xA7E1BF, 0xA8A1B5, 0xA8D1B4, 0xA8D2A1, 0xAAD7E8, 0xABD6E8, 0xADE1A8, 0xB4A2B3,
    0xB4A2CD, 0xB4A2E9, 0xB4B5D1, 0xB4B7D5, 0xB4BEC5, 0xB4E0C3, 0xB5A2E9, 0xB5D1C7, 0xB5D1E9, 0xB5D4B4,
    0xB5D4C1, 0xB5E9CD, 0xB6CDB9, 0xB6D9A1, 0xB6E0BB, 0xB7CDC3, 0xB7D1B4, 0xB7D2A7, 0xB7D5E8, 0xB9A1D2,
    0xB9A2CD, 0xB9B5EC, 0xB9B7D5, 0xB9D5E9, 0xB9E1BF, 0xBAA1D2, 0xBAC3C3, 0xBAC3CD, 0xBAC3D1, 0xBAE0A8,
    0xBAE1BF, 0xBBC3D1, 0xBBC3E1, 0xBBD4B4, 0xBBE1BA, 0xBBE7B9, 0xBCD4B4, 0xBCD9E9, 0xBCE8D2, 0xBEA1E0,
    0xBEC5D2, 0xBED7E8, 0xBFE9C1, 0xC1A4E8, 0xC1B9B5, 0xC1D2C3, 0xC1D5CD, 0xC1D7CD, 0xC1D9C5, 0xC1E8B6,
    0xC1E8C1, 0xC1E8C3, 0xC1E8CA, 0xC1E8E3, 0xC1E8E4, 0xC2A1D2, 0xC2D1A7, 0xC2D9E8, 0xC2E8CD, 0xC3A1B7,
    0xC3B6E0, 0xC3B7D1, 0xC3C3B7, 0xC3CAD0, 0xC3CBD1, 0xC3CDA7, 0xC3D0B7, 0xC3D0BA, 0xC3D1BA, 0xC3D2C2,
    0xC3D5C2, 0xC3D7CD, 0xC3D7E8, 0xC3D8E8, 0xC3D9BB, 0xC3E1A1, 0xC3E7A8, 0xC3E9D2, 0xC3ECA1, 0xC5D1A7,
    0xC5D2B4, 0xC5D2C2, 0xC5D4A7, 0xC5D7CD, 0xC5D9A1, 0xC5E7CD, 0xC5E8D2, 0xC5E9C7, 0xC7D2C1, 0xC7E0C1,
    0xC7E0C5, 0xC7E8D2, 0xCAB6D2, 0xCABCE8, 0xCAC3E9, 0xCAD0A1, 0xCAD2C1, 0xCAD3CB, 0xCAE8C7, 0xCBB9B4,
    0xCBC1E8, 0xCBC3D1, 0xCBC3D7, 0xCBD1CA, 0xCDA7A1, 0xCDA7C1, 0xCDA7C3, 0xCDA7E1, 0xCDBAE0, 0xCDBCD4,
    0xCDC1D9, 0xCDC2D9, 0xCDC3D5, 0xCDD1A1, 0xCDD2C3, 0xCDE7CD, 0xCDE8D2, 0xD0A1D4, 0xD0B7D3, 0xD1A1A2,
    0xD1B4E0, 0xD1BAC3, 0xD1C7E0, 0xD1CABC, 0xD1E9A7, 0xD2A2CD, 0xD2A7E0, 0xD2B4A2, 0xD2B5D1, 0xD2C1D2,
    0xD2C2A1, 0xD2C2E0, 0xD2C3A1, 0xD2C3B6, 0xD2C3CA, 0xD2C3CD, 0xD2C3E0, 0xD2C3EC, 0xD3C5D1, 0xD3CBB9,
    0xD3CBC3, 0xD4A7A1, 0xD4B4A2, 0xD4B4B5, 0xD4B4BE, 0xD4C7E0, 0xD5C2B9, 0xD5E8A8, 0xD5E8C2, 0xD5E8E0,
    0xD5E8E4, 0xD6E8A7, 0xD7CDA1, 0xD7E8CD, 0xD8ADE1, 0xD8E8B9, 0xD9A1B5, 0xD9BBE1, 0xE0A1A8, 0xE0A1D4,
    0xE0A2B5, 0xE0A2D5, 0xE0A2E9, 0xE0A4C3, 0xE0A8A1, 0xE0B5D4, 0xE0BBC5, 0xE0BBD4, 0xE0BBE7, 0xE0BED7,
    0xE0C1B9, 0xE0C3A1, 0xE0C5A2, 0xE0C5D7, 0xE1A1C3, 0xE1B5E8, 0xE1BABA, 0xE1BEA1, 0xE1BFE9, 0xE1C5D0,
    0xE1C5E9, 0xE2B4C2, 0xE2BBC3, 0xE3AAE8, 0xE3AAE9, 0xE3B9E1, 0xE3BAC3, 0xE3CBC1, 0xE3CBE9, 0xE4B4E0,
    0xE4B4E9, 0xE4C1E8, 0xE7CDA4, 0xE7CDBA, 0xE8A8D0, 0xE8B6D9, 0xE8C1D5, 0xE8C7B9, 0xE8CAD2, 0xE8CDA7,
    0xE8CDB9, 0xE8CDC2, 0xE8CDE1, 0xE8D2A7, 0xE8D2B5, 0xE8D2B9, 0xE8E3AA, 0xE8E4B4, 0xE8E4C1, 0xE9C1A4,
    0xE9CDA7, 0xE9CDBC, 0xE9CDC1, 0xE9D2A7, 0xECA1D4, 0xECC5D9,
}};

bool is_thai_letter(std::uint8_t b) { return b >= 0xA1 && b <= 0xFB && !(b >= 0xF0 && b <= 0xF9); }

// ICU has no recognizer for Thai. This one works as its single-byte recognizers do: the
// share of the text's letter trigrams that are among the language's most frequent ones,
// scaled so that Thai prose rates about as high as ICU rates the languages it knows, while
// other text, whose bytes in that range fall apart into trigrams Thai seldom has, rates
// near zero.
int thai_confidence(std::span<const std::uint8_t> s) {
    std::size_t trigrams = 0, hits = 0;
    for (std::size_t i = 0; i + 2 < s.size(); ++i) {
        if (!is_thai_letter(s[i]) || !is_thai_letter(s[i + 1]) || !is_thai_letter(s[i + 2])) continue;
        ++trigrams;
        std::uint32_t t = (std::uint32_t(s[i]) << 16) | (std::uint32_t(s[i + 1]) << 8) | s[i + 2];
        hits += std::binary_search(kThaiTrigrams.begin(), kThaiTrigrams.end(), t);
    }
    // A few trigrams say nothing either way.
    if (trigrams < 8) return 0;
    return int(std::min<std::size_t>(100, hits * 300 / trigrams));
}

// The sample without a multi-byte sequence that its end cuts short.
std::string_view without_cut_sequence(std::string_view s) {
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        auto b = static_cast<std::uint8_t>(s[s.size() - back]);
        if (b < 0x80) break;
        if (b >= 0xC0) {
            std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return need > back ? s.substr(0, s.size() - back) : s;
        }
    }
    return s;
}

// UTF-16 and UTF-32 without a byte-order mark, told by where their zero bytes fall: in the
// high byte of every ASCII character (and of U+0100 to U+FFFF characters ending in 00) in
// UTF-16, in the upper half of nearly every character in UTF-32. ICU's own guess between the
// two byte orders is a coin toss for text that is not mostly Latin. The sample starts on a
// 4-byte boundary of the text.
std::optional<DetectedEncoding> wide_encoding(std::span<const std::uint8_t> s) {
    std::array<std::size_t, 4> zeros{};
    for (std::size_t i = 0; i < s.size(); ++i) zeros[i % 4] += s[i] == 0;
    std::size_t total = zeros[0] + zeros[1] + zeros[2] + zeros[3];
    // A stray NUL is damage in an ASCII-based text, not a wide encoding.
    if (total == 0 || total * 100 < s.size()) return std::nullopt;
    std::size_t halves = s.size() / 2;
    if ((zeros[2] + zeros[3]) * 10 >= halves * 9) return DetectedEncoding{"utf-32le", 100};
    if ((zeros[0] + zeros[1]) * 10 >= halves * 9) return DetectedEncoding{"utf-32be", 100};
    if ((zeros[1] + zeros[3]) * 10 >= total * 8) return DetectedEncoding{"utf-16le", 100};
    if ((zeros[0] + zeros[2]) * 10 >= total * 8) return DetectedEncoding{"utf-16be", 100};
    return std::nullopt;
}

struct DetectorClose {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

}  // namespace

std::optional<DetectedEncoding> detect_encoding(std::span<const std::uint8_t> sample) {
    sample = sample.first(std::min(sample.size(), kSampleLimit));
    if (sample.empty()) return std::nullopt;
    if (auto wide = wide_encoding(sample)) return wide;
    std::string_view bytes(reinterpret_cast<const char*>(sample.data()), sample.size());
    bool high = std::any_of(sample.begin(), sample.end(), [](std::uint8_t b) { return b >= 0x80; });
    // Text in a legacy encoding is almost never valid UTF-8 beyond a few characters, so valid
    // UTF-8 is taken at once. A sample of ASCII only could still be ISO-2022-JP (escape
    // sequences): ICU decides.
    bool valid_utf8 = utf8::is_valid(without_cut_sequence(bytes));
    if (high && valid_utf8) return DetectedEncoding{"utf-8", 100};

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) return std::nullopt;
    // Markup (a feed, a page) is left out of the statistics when there is enough of it.
    ucsdet_enableInputFilter(detector.get(), true);
    ucsdet_setText(detector.get(), bytes.data(), std::int32_t(bytes.size()), &status);
    std::int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    std::optional<DetectedEncoding> best;
    for (std::int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        const Decodable* d = decodable(ucsdet_getName(matches[i], &status));
        if (d == nullptr || (d->label == std::string_view("utf-8") && !valid_utf8)) continue;
        best = DetectedEncoding{d->label, ucsdet_getConfidence(matches[i], &status)};
        break;
    }
    int thai = thai_confidence(sample);
    if (thai > 0 && (!best || thai > best->confidence)) best = DetectedEncoding{"windows-874", thai};
    return best;
}

}  // namespace vantle::text

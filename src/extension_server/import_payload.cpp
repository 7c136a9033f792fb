#include "extension_server/import_payload.hpp"

#include <set>

#include "support/utf8.hpp"
#include "youtube_player/youtube_player.hpp"

namespace vantle::extension_server {

namespace {

using json::Json;

constexpr int kMaxDepth = 512;

// A strict reader for the one JSON document of a capture. A capture is mostly one string
// of megabytes, which this reader copies in whole runs; values of unknown keys are checked
// and dropped. Other values come back as JSON values only to be type-checked, with arrays
// and objects as empty stand-ins.
class PayloadReader {
public:
    explicit PayloadReader(std::string_view text) : t_(text) {}

    Result<ImportPayload> read() {
        skip_space();
        if (peek() != '{') {
            Json other = VANTLE_TRY(value(0));
            VANTLE_TRY_VOID(end());
            return json::invalid_type(other, "struct ImportPayload");
        }
        ImportPayload p;
        bool has_url = false, has_html = false;
        VANTLE_TRY_VOID(elements(0, [&](const std::string& key) -> Result<void> {
            Json v = VANTLE_TRY(value(1));
            if (key == "url") {
                p.url = VANTLE_TRY(text(v));
                has_url = true;
            } else if (key == "html") {
                p.html = VANTLE_TRY(text(v));
                has_html = true;
            } else if (key == "title") {
                p.title = VANTLE_TRY(text(v));
            } else if (key == "siteName") {
                p.site_name = VANTLE_TRY(json::read<std::optional<std::string>>(v));
            } else if (key == "capturedAt") {
                p.captured_at = VANTLE_TRY(json::read<std::optional<std::int64_t>>(v));
            }
            return {};
        }));
        VANTLE_TRY_VOID(end());
        if (!has_url) return json::missing_field("url");
        if (!has_html) return json::missing_field("html");
        return p;
    }

private:
    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
    bool at_end() const { return i_ >= t_.size(); }

    void skip_space() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }

    Error syntax(std::string_view what) const {
        if (at_end())
            return make_error("unexpected end of input at byte " + std::to_string(i_ + 1) + ": " +
                              std::string(what));
        return make_error("syntax error at byte " + std::to_string(i_ + 1) + ": " + std::string(what));
    }

    Result<void> end() {
        skip_space();
        if (!at_end()) return syntax("trailing characters");
        return {};
    }

    // A present field of text: null and every other kind are the wrong type.
    static Result<std::string> text(Json& v) {
        if (!v.is_string()) return json::invalid_type(v, "a string");
        return std::move(v.get_ref<std::string&>());
    }

    Result<Json> value(int depth) {
        skip_space();
        switch (peek()) {
            case '"':
                return Json(VANTLE_TRY(string()));
            case '{':
            case '[':
                return container(depth);
            case 't':
                return literal("true", Json(true));
            case 'f':
                return literal("false", Json(false));
            case 'n':
                return literal("null", Json(nullptr));
            default:
                return number();
        }
    }

    Result<Json> literal(std::string_view word, Json v) {
        if (t_.substr(i_, word.size()) != word) return syntax("expected a value");
        i_ += word.size();
        return v;
    }

    Result<Json> number() {
        std::size_t start = i_;
        auto digits = [&] {
            std::size_t from = i_;
            while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
            return i_ - from;
        };
        if (peek() == '-') ++i_;
        if (peek() == '0') ++i_;
        else if (digits() == 0) return syntax("expected a value");
        if (peek() == '.') {
            ++i_;
            if (digits() == 0) return syntax("expected a digit after '.'");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (digits() == 0) return syntax("expected a digit in the exponent");
        }
        // The library classifies the number (signed, unsigned, too large, fraction) as the
        // rest of the native side reads numbers.
        try {
            return Json::parse(t_.substr(start, i_ - start));
        } catch (const Json::exception&) {
            i_ = start;
            return syntax("number out of range");
        }
    }

    // Reads the array or object at i_ to its end, handing each element to read_element (with
    // its key; "" in an array), which reads the value. Repeated keys are refused.
    template <class F>
    Result<void> elements(int depth, F&& read_element) {
        if (depth >= kMaxDepth) return syntax("nesting too deep");
        bool object = peek() == '{';
        char close = object ? '}' : ']';
        ++i_;
        std::set<std::string> keys;
        skip_space();
        if (peek() == close) {
            ++i_;
            return {};
        }
        for (;;) {
            skip_space();
            std::string key;
            if (object) {
                if (peek() != '"') return syntax("expected a key");
                key = VANTLE_TRY(string());
                if (!keys.insert(key).second) return make_error("duplicate field `" + key + "`");
                skip_space();
                if (peek() != ':') return syntax("expected ':'");
                ++i_;
            }
            VANTLE_TRY_VOID(read_element(key));
            skip_space();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() == close) {
                ++i_;
                return {};
            }
            return syntax(object ? "expected ',' or '}'" : "expected ',' or ']'");
        }
    }

    // Checks a nested array or object; what it holds is dropped.
    Result<Json> container(int depth) {
        bool object = peek() == '{';
        VANTLE_TRY_VOID(elements(depth, [&](const std::string&) -> Result<void> {
            VANTLE_TRY_VOID(value(depth + 1));
            return {};
        }));
        return object ? Json::object() : Json::array();
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The code unit of a "\uXXXX" escape at i_, or -1.
    long escape_unit(std::size_t at) const {
        if (at + 6 > t_.size() || t_[at] != '\\' || t_[at + 1] != 'u') return -1;
        long v = 0;
        for (std::size_t k = at + 2; k < at + 6; ++k) {
            int h = hex(t_[k]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    }

    // A string at i_ (on its opening quote). The text is valid UTF-8 already, so only
    // quotes, escapes and control characters stop a run. A lone surrogate escape becomes
    // U+FFFD, as everywhere else on the native side.
    Result<std::string> string() {
        ++i_;
        std::string out;
        for (;;) {
            std::size_t run = i_;
            while (i_ < t_.size()) {
                auto c = static_cast<unsigned char>(t_[i_]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++i_;
            }
            out.append(t_, run, i_ - run);
            if (at_end()) return syntax("unterminated string");
            char c = t_[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c != '\\') return syntax("control character in string");
            if (i_ + 1 >= t_.size()) return syntax("unterminated string");
            char e = t_[i_ + 1];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    long unit = escape_unit(i_);
                    if (unit < 0) return syntax("invalid \\u escape");
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        long low = escape_unit(i_ + 6);
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            utf8::append(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                                                  (char32_t(low) - 0xDC00));
                            i_ += 12;
                            continue;
                        }
                        utf8::append(out, 0xFFFD);
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        utf8::append(out, 0xFFFD);
                    } else {
                        utf8::append(out, char32_t(unit));
                    }
                    i_ += 6;
                    continue;
                }
                default:
                    return syntax("invalid escape");
            }
            i_ += 2;
        }
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

Result<ImportPayload> read_import_payload(std::string_view text) { return PayloadReader(text).read(); }

std::optional<std::string> import_refusal(const ImportPayload& p) {
    if (utf8::trim(p.url).empty()) return "缺少 url";
    // A video page needs no captured HTML: the reader shows the video for its address.
    if (utf8::trim(p.html).empty() && !youtube_player::is_youtube_url(p.url)) return "缺少 html";
    return std::nullopt;
}

Json to_event_json(ImportPayload p) {
    Json out = Json::object();
    out["url"] = std::move(p.url);
    out["title"] = std::move(p.title);
    out["html"] = std::move(p.html);
    out["siteName"] = p.site_name ? Json(std::move(*p.site_name)) : Json(nullptr);
    out["capturedAt"] = p.captured_at ? Json(*p.captured_at) : Json(nullptr);
    return out;
}

}  // namespace vantle::extension_server

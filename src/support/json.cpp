/*
 * Turns JSON text into Json values and back, and reads values out as plain C++ types with
 * ready-made error texts. parse first replaces lone surrogate escapes, then lets Scanner drive a
 * Builder; if Scanner gives up, the partial value is dropped and the library parses the same text
 * into a fresh Builder, so both routes share one depth limit and one treatment of repeated keys.
 * dump writes through write_value and append_string, while dump_sorted first copies the value into
 * a tree with ordered keys. The Reader specialisations return the converted value or an error that
 * quotes the value through describe.
 */
#include "support/json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/utf8.hpp"

namespace vantle::json {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every character must already be a hex digit, as escape_at makes sure: whatever is not 0-9 or a-f
// is taken for an upper-case letter. Each digit shifts the earlier ones up four bits, so "00e9"
// gives 0xE9, which is 233.
unsigned hex4(std::string_view s) {
    unsigned v = 0;
    for (char c : s) {
        v <<= 4;
        if (c >= '0' && c <= '9') v |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
        else v |= unsigned(c - 'A' + 10);
    }
    return v;
}

// Reads a \uXXXX escape at position i (pointing at the backslash); returns the code unit
// or -1 when there is none.
long escape_at(std::string_view text, std::size_t i) {
    // The length test comes first because callers also ask about the position just after an
    // escape, which may be the end of the text.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    for (std::size_t k = 2; k < 6; ++k)
        if (!is_hex(text[i + k])) return -1;
    return long(hex4(text.substr(i + 2, 4)));
}

// Rewrites lone surrogate escapes inside strings as \uFFFD. Returns nothing when the
// text has none, which is the common case and costs one scan.
std::optional<std::string> repair_surrogates(std::string_view text) {
    std::optional<std::string> out;
    bool in_string = false;
    // Index of the first input byte not yet copied to out. Nothing is copied until a lone
    // surrogate turns up.
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            continue;
        }
        if (c == '"') {
            in_string = false;
            continue;
        }
        if (c != '\\') continue;
        long unit = escape_at(text, i);
        if (unit < 0) {
            ++i;  // skip the escaped character, whatever it is
            continue;
        }
        bool lone = false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate counts only when a low one follows at once, in the next six
            // characters.
            long next = escape_at(text, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // Eleven here and one from the loop pass both six-character escapes.
                i += 11;  // a proper pair: leave both escapes
                continue;
            }
            lone = true;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            lone = true;
        }
        if (lone) {
            if (!out) out.emplace();
            out->append(text.substr(copied, i - copied));
            out->append("\\uFFFD");
            copied = i + 6;
        }
        i += 5;
    }
    if (out) out->append(text.substr(copied));
    return out;
}

}  // namespace

namespace {

// Builds the value from the parser's events, as the library's own builder does, and adds
// what it lacks: the depth limit and the handling of repeated keys.
class Builder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // Holds a reference to root, which must outlive the Builder and receives the outermost value.
    Builder(Json& root, ParseOptions options) : root_(root), options_(options) {}

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool b) { return put(b) != nullptr; }
    bool number_integer(number_integer_t v) { return put(v) != nullptr; }
    bool number_unsigned(number_unsigned_t v) { return put(v) != nullptr; }
    bool number_float(number_float_t v, const string_t&) { return put(v) != nullptr; }
    // The text is moved out of the caller's string, so the caller must not rely on its content
    // afterwards.
    bool string(string_t& s) { return put(std::move(s)) != nullptr; }
    bool binary(binary_t& b) { return put(Json::binary(std::move(b))) != nullptr; }
    // The element count is ignored; Scanner passes size_t(-1), the library's mark for a length not
    // known in advance.
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Prepares the place for the member's value: slot_ points at it, and the next put() or open()
    // fills it. It must therefore run before each member's value, with an object as the innermost
    // open container.
    bool key(string_t& k) {
        auto& object = open_.back()->get_ref<Json::object_t&>();
        // This option is tested first, so reject_duplicate_keys has no effect when both are set.
        if (options_.keep_duplicate_keys) {
            // The map is a vector of pairs: appending keeps a repeat beside the first.
            auto& pairs = static_cast<std::vector<Json::object_t::value_type>&>(object);
            pairs.emplace_back(std::move(k), nullptr);
            slot_ = &pairs.back().second;
            return true;
        }
        std::size_t before = object.size();
        // For a known key this is the existing slot, so the later value replaces the earlier one
        // in the earlier one's position: {"a":1,"b":2,"a":3} becomes a 3, b 2.
        slot_ = &object[k];
        // An unchanged size means the key was already there. Returning false stops whichever
        // parser is sending the events.
        if (object.size() == before && options_.reject_duplicate_keys) {
            error_ = "duplicate field `" + k + "`";
            return false;
        }
        return true;
    }

    // Called by the library's parser on a syntax error; the text is kept for parse to return.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    const std::string& error() const { return error_; }

private:
    // Places a value where the parser now stands: at the root when nothing is open, at the end of
    // an open array, or in the slot that key() chose. The returned address lets open() remember
    // the container just placed.
    Json* put(Json v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Json& top = *open_.back();
        if (top.is_array()) {
            top.get_ref<Json::array_t&>().push_back(std::move(v));
            return &top.get_ref<Json::array_t&>().back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool open(Json container) {
        // Tested before the container is placed: kMaxDepth containers may be open at once, and one
        // more is refused. This also bounds Scanner's recursion, since object() and array() call
        // value() again for each level.
        if (open_.size() >= kMaxDepth) {
            error_ = "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        // A container's parent takes no other value until it is closed, so the pointer holds.
        open_.push_back(put(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json& root_;
    ParseOptions options_;
    // The containers now open, outermost first. They are owned by the tree under root_, not by
    // this list.
    std::vector<Json*> open_;
    // Still points into an inner object after that object closes, which does no harm because key()
    // sets it anew before the next member's value.
    Json* slot_ = nullptr;
    std::string error_;
};

// Reads text into a Builder's events as the library's parser would, in about half the time
// of its lexer, which takes a character at a time: the calls' payloads are parsed on the
// main thread. It gives up (false) on whatever it is unsure of, errors above all; the caller
// then parses with the library, so every failure keeps the library's text.
class Scanner {
public:
    Scanner(std::string_view text, Builder& out)
        : text_(text), p_(text.data()), end_(text.data() + text.size()), out_(out) {}

    bool run() {
        // A byte-order mark, which the library skips, is left to it.
        if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) return false;
        if (!value()) return false;
        space();
        // Anything but white space after the value makes the scan fail, so "1 2" is left to the
        // library, which words the error.
        return p_ == end_;
    }

private:
    // False at the end of the text, so callers can test for a character without a bounds check of
    // their own.
    bool at(char c) const { return p_ != end_ && *p_ == c; }

    void space() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Chooses by the first character, which is enough to tell the kinds of JSON value apart. The
    // false of a nested call, or of Builder, passes straight up and ends the scan.
    bool value() {
        space();
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
                return object();
            case '[':
                return array();
            case '"': {
                std::string s;
                return string(s) && out_.string(s);
            }
            case 't':
                return word("true") && out_.boolean(true);
            case 'f':
                return word("false") && out_.boolean(false);
            case 'n':
                return word("null") && out_.null();
            default:
                // Any other character comes here too; number() refuses what cannot start a number.
                return number();
        }
    }

    bool word(std::string_view w) {
        // What follows the word is not checked here: in "truex" the word matches, and the caller
        // then fails on the x.
        if (std::size_t(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }

    bool object() {
        ++p_;
        if (!out_.start_object(std::size_t(-1))) return false;
        space();
        if (at('}')) {
            ++p_;
            return out_.end_object();
        }
        for (;;) {
            space();
            if (!at('"')) return false;
            std::string key;
            // The key goes to Builder before the value is read, because the value is stored in the
            // slot the key opens.
            if (!string(key) || !out_.key(key)) return false;
            space();
            if (!at(':')) return false;
            ++p_;
            if (!value()) return false;
            space();
            // After a comma the loop demands another quoted key, so {"a":1,} is refused.
            if (at(',')) {
                ++p_;
                continue;
            }
            if (!at('}')) return false;
            ++p_;
            return out_.end_object();
        }
    }

    bool array() {
        ++p_;
        if (!out_.start_array(std::size_t(-1))) return false;
        space();
        if (at(']')) {
            ++p_;
            return out_.end_array();
        }
        for (;;) {
            // Runs again after each comma, so in [1,] it meets the closing bracket and fails.
            if (!value()) return false;
            space();
            if (at(',')) {
                ++p_;
                continue;
            }
            if (!at(']')) return false;
            ++p_;
            return out_.end_array();
        }
    }

    // p_ at the opening quote; the text goes to s, unescaped.
    bool string(std::string& s) {
        ++p_;
        for (;;) {
            // Plain ASCII is passed over here and appended in one piece; only quotes, backslashes,
            // control characters and bytes from 0x80 up leave the inner loop.
            const char* run = p_;
            while (p_ != end_) {
                auto c = static_cast<unsigned char>(*p_);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
                ++p_;
            }
            s.append(run, p_);
            // The text ended before the closing quote.
            if (p_ == end_) return false;
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (!escape(s)) return false;
                continue;
            }
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20) return false;
            auto n = utf8::sequence_length(std::string_view(p_, std::size_t(end_ - p_)), 0);
            // Zero means the bytes here are not valid UTF-8; otherwise the whole sequence is
            // copied unchanged.
            if (n == 0) return false;
            s.append(p_, n);
            p_ += n;
        }
    }

    // p_ at the backslash.
    bool escape(std::string& s) {
        if (end_ - p_ < 2) return false;
        // For a quote, a backslash or a slash the character stands for itself; the other cases
        // replace c with what the escape means.
        char c = p_[1];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'u':
                // Returns directly because code_point moves p_ itself, past six or twelve
                // characters rather than two.
                return code_point(s);
            default:
                return false;
        }
        s += c;
        p_ += 2;
        return true;
    }

    // A \u escape, or a pair of them for a character past U+FFFF, written as UTF-8.
    bool code_point(std::string& s) {
        auto i = std::size_t(p_ - text_.data());
        long unit = escape_at(text_, i);
        // A low surrogate with no high one before it is not a character and has no UTF-8 form.
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        p_ += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            long low = escape_at(text_, i + 6);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            p_ += 6;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(s, char32_t(unit));
        return true;
    }

    // Passes over a run of digits and reports whether there was at least one, so "1." and "1e" are
    // refused.
    bool digits() {
        const char* start = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ != start;
    }

    // As the library reads numbers: an integer is unsigned unless negative, and one too
    // large for its kind is a float.
    bool number() {
        const char* start = p_;
        bool negative = at('-');
        if (negative) ++p_;
        // A leading zero stands alone: in "01" the scan stops at the 1, which no caller accepts
        // after a value.
        if (at('0')) ++p_;
        else if (p_ == end_ || *p_ < '1' || *p_ > '9' || !digits()) return false;
        bool integer = true;
        if (at('.')) {
            ++p_;
            if (!digits()) return false;
            integer = false;
        }
        if (at('e') || at('E')) {
            ++p_;
            if (at('+') || at('-')) ++p_;
            if (!digits()) return false;
            integer = false;
        }
        if (integer && negative) {
            std::int64_t v = 0;
            // The minus sign is part of the text converted, so the smallest 64-bit value still
            // fits. On overflow control falls through to the floating-point read.
            if (std::from_chars(start, p_, v).ec == std::errc()) return out_.number_integer(v);
        } else if (integer) {
            std::uint64_t v = 0;
            // 18446744073709551615 is the largest value kept as an integer; one more falls through
            // and becomes a double.
            if (std::from_chars(start, p_, v).ec == std::errc()) return out_.number_unsigned(v);
        }
        // Out of range either way (an overflow, or an underflow the library reads as it does)
        // is left to the library.
        double v = 0;
        auto read = std::from_chars(start, p_, v);
        // Also insists that the conversion used every character passed over, so no part of a
        // number is dropped unnoticed.
        if (read.ec != std::errc() || read.ptr != p_ || !std::isfinite(v)) return false;
        // Builder ignores the number's source text, so one shared empty string serves for every
        // call.
        static const std::string no_text;
        return out_.number_float(v, no_text);
    }

    std::string_view text_;
    const char* p_;
    const char* end_;
    Builder& out_;
};

}  // namespace

Result<Json> parse(std::string_view text, ParseOptions options) {
    auto repaired = repair_surrogates(text);
    // src views either the caller's text or repaired, which has to stay alive until parsing ends.
    std::string_view src = repaired ? std::string_view(*repaired) : text;
    Json value;
    {
        Builder builder(value, options);
        // A refusal by Builder, for depth or a repeated key, also makes run() false. The second
        // pass then meets the same refusal and returns its text.
        if (Scanner(src, builder).run()) return value;
    }
    // Scanner may have stored part of the value before giving up.
    value = Json();
    Builder builder(value, options);
    try {
        // False means that Builder refused an event or was told of a syntax error; either way its
        // error text is set.
        if (!Json::sax_parse(src.begin(), src.end(), &builder)) return make_error(builder.error());
    } catch (const Json::exception& e) {
        return make_error(e.what());
    }
    return value;
}

// Searches from the back, so the last of several equal keys wins: with {"a":1,"a":2} kept whole,
// "a" finds 2, the same value an ordinary parse leaves. The pointer leads into object and must not
// be used once that is changed or destroyed. Null means no such key, or not an object.
const Json* find_key(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto& pairs = object.get_ref<const Json::object_t&>();
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

// Parsing keeps repeats only with keep_duplicate_keys; without it they are already merged or
// refused. Looks at this object alone, not at nested ones.
bool key_repeated(const Json& object, std::string_view key) {
    if (!object.is_object()) return false;
    int seen = 0;
    for (const auto& [k, v] : object.get_ref<const Json::object_t&>())
        if (k == key && ++seen > 1) return true;
    return false;
}

// Copies the value at every level. Assigning through out[k] lets a later repeat overwrite the
// earlier value but keep its position, which matches what Builder does when repeats are merged.
Json without_repeated_keys(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            Json out = Json::object();
            for (const auto& [k, v] : value.get_ref<const Json::object_t&>())
                out[k] = without_repeated_keys(v);
            return out;
        }
        case Json::value_t::array: {
            Json out = Json::array();
            // The copies go straight into the array inside out, with room reserved once.
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(value.size());
            for (const auto& v : value) items.push_back(without_repeated_keys(v));
            return out;
        }
        default:
            return value;
    }
}

namespace {

// Compact output, without indentation. The replace handler puts a substitute for invalid UTF-8
// where the default would throw.
std::string dump_scalar(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Appends to a single string through the whole recursion, so nested values need no strings of
// their own. Members are written in their stored order, repeated keys included.
void write_value(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& item : v.items()) {
                if (!first) out += ',';
                first = false;
                append_string(out, item.key());
                out += ':';
                write_value(out, item.value());
            }
            out += '}';
            break;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ',';
                first = false;
                write_value(out, item);
            }
            out += ']';
            break;
        }
        case Json::value_t::string:
            append_string(out, v.get_ref<const std::string&>());
            break;
        default:
            out += dump_scalar(v);
    }
}

}  // namespace

// Adds text to out as a quoted JSON string, leaving what out already holds. Unescaped stretches
// are copied in one piece: run marks the first byte not yet written, and is moved on after each
// replacement.
void append_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    const auto* run = p;
    while (p < end) {
        unsigned char c = *p;
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            if (std::size_t n = utf8::sequence_length(
                    std::string_view(reinterpret_cast<const char*>(p), std::size_t(end - p)), 0)) {
                p += n;
                continue;
            }
            out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
            // The UTF-8 form of U+FFFD. Only one bad byte is skipped, so the next is judged on its
            // own: the bytes 61 FF 62 come out as a, U+FFFD, b.
            out += "\xEF\xBF\xBD";
            run = ++p;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
        run = ++p;
    }
    // Writes the stretch after the last replacement, or the whole text when nothing was replaced.
    out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
    out += '"';
}

std::string dump(const Json& value) {
    std::string out;
    write_value(out, value);
    return out;
}

namespace {

// nlohmann::json keeps object keys in a std::map, whose string order is byte order.
nlohmann::json sorted_copy(const Json& v) {
    switch (v.type()) {
        case Json::value_t::object: {
            nlohmann::json out = nlohmann::json::object();
            // When a key is repeated, the last value is the one that stays.
            for (const auto& [key, item] : v.items()) out[key] = sorted_copy(item);
            return out;
        }
        case Json::value_t::array: {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& item : v) out.push_back(sorted_copy(item));
            return out;
        }
        case Json::value_t::string:
            return v.get_ref<const std::string&>();
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
            return v.get<std::int64_t>();
        case Json::value_t::number_unsigned:
            return v.get<std::uint64_t>();
        case Json::value_t::number_float:
            return v.get<double>();
        // Null comes here, and so does binary data, which is therefore written as null.
        default:
            return nullptr;
    }
}

}  // namespace

// Objects without repeated keys that differ only in member order give the same text, at every
// depth. Array order is kept.
std::string dump_sorted(const Json& value) {
    return sorted_copy(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Names a value for an error message. Scalars are shown with their content, as in string "abc";
// arrays and objects only by kind, so a large one cannot swell the message.
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case Json::value_t::number_unsigned:
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case Json::value_t::number_float:
            return "floating point `" + dump(v) + "`";
        case Json::value_t::string:
            return "string " + dump(v);
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// For a value of the wrong kind: the text "5" read as an integer gives: invalid type: string "5",
// expected i64.
Error invalid_type(const Json& value, std::string_view expected) {
    return make_error("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

// For a value of the right kind that the target type cannot hold, such as a negative number read
// as u64.
static Error invalid_value(const Json& value, std::string_view expected) {
    return make_error("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) { return make_error("missing field `" + std::string(key) + "`"); }

// The same wording as Builder's own refusal of a repeated key.
Error duplicate_field(std::string_view key) {
    return make_error("duplicate field `" + std::string(key) + "`");
}

// With 1, Point and 2 the text reads: invalid length 1, expected struct Point with 2 elements.
Error invalid_length(std::size_t got, std::string_view record, std::size_t fields) {
    // The noun follows the count: "with 1 element", "with 3 elements".
    return make_error("invalid length " + std::to_string(got) + ", expected struct " + std::string(record) +
                      " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements"));
}

Result<std::string> Reader<std::string>::read(const Json& v) {
    if (!v.is_string()) return invalid_type(v, "a string");
    return v.get<std::string>();
}

Result<std::int64_t> Reader<std::int64_t>::read(const Json& v) {
    // The library counts unsigned numbers as integers too, hence the second test. Parsed numbers
    // without a minus sign are unsigned and take the branch below.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // Must come before the cast: 9223372036854775808 is one past the largest i64 and would
        // turn negative.
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return invalid_value(v, "i64");
        return std::int64_t(u);
    }
    return invalid_type(v, "i64");
}

// Reads through the i64 reader and then checks the narrower range, so 2147483648 is refused.
Result<std::int32_t> Reader<std::int32_t>::read(const Json& v) {
    auto r = Reader<std::int64_t>::read(v);
    if (!r.ok()) {
        // The i64 error is replaced so that the message names i32: an integer too large even for
        // i64 is a bad value, anything else a bad type.
        if (v.is_number_integer()) return invalid_value(v, "i32");
        return invalid_type(v, "i32");
    }
    if (*r < std::numeric_limits<std::int32_t>::min() || *r > std::numeric_limits<std::int32_t>::max())
        return invalid_value(v, "i32");
    return std::int32_t(*r);
}

Result<std::uint64_t> Reader<std::uint64_t>::read(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // Parsing yields a signed number only for text with a minus sign, so a signed one is refused
    // without looking at its value.
    if (v.is_number_integer()) return invalid_value(v, "u64");
    return invalid_type(v, "u64");
}

// Nothing is converted: the number 1 is an invalid type here, not true.
Result<bool> Reader<bool>::read(const Json& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

Result<double> Reader<double>::read(const Json& v) {
    // Integers are accepted as well, so 3 reads as 3.0; those beyond 2^53 may be rounded.
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
}

Result<float> Reader<float>::read(const Json& v) {
    if (!v.is_number()) return invalid_type(v, "f32");
    // Narrowing from double rounds the value, so 0.1 read here no longer equals 0.1 as a double.
    return static_cast<float>(v.get<double>());
}

}  // namespace vantle::json

#include "support/json.hpp"

#include <cmath>
#include <limits>
#include <set>

namespace vantle::json {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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
            long next = escape_at(text, i + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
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

Result<Json> parse(std::string_view text, ParseOptions options) {
    auto repaired = repair_surrogates(text);
    std::string_view src = repaired ? std::string_view(*repaired) : text;
    try {
        if (!options.reject_duplicate_keys) return Json::parse(src.begin(), src.end());
        std::vector<std::set<std::string>> seen;
        std::string duplicate;
        Json::parser_callback_t cb = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
            switch (event) {
                case Json::parse_event_t::object_start:
                    seen.emplace_back();
                    break;
                case Json::parse_event_t::object_end:
                    seen.pop_back();
                    break;
                case Json::parse_event_t::key:
                    if (!seen.back().insert(parsed.get<std::string>()).second && duplicate.empty())
                        duplicate = parsed.get<std::string>();
                    break;
                default:
                    break;
            }
            return true;
        };
        Json value = Json::parse(src.begin(), src.end(), cb);
        if (!duplicate.empty()) return make_error("duplicate field `" + duplicate + "`");
        return value;
    } catch (const Json::exception& e) {
        return make_error(e.what());
    }
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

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

Error invalid_type(const Json& value, std::string_view expected) {
    return make_error("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

static Error invalid_value(const Json& value, std::string_view expected) {
    return make_error("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) { return make_error("missing field `" + std::string(key) + "`"); }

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
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return invalid_value(v, "i64");
        return std::int64_t(u);
    }
    return invalid_type(v, "i64");
}

Result<std::int32_t> Reader<std::int32_t>::read(const Json& v) {
    auto r = Reader<std::int64_t>::read(v);
    if (!r.ok()) {
        if (v.is_number_integer()) return invalid_value(v, "i32");
        return invalid_type(v, "i32");
    }
    if (*r < std::numeric_limits<std::int32_t>::min() || *r > std::numeric_limits<std::int32_t>::max())
        return invalid_value(v, "i32");
    return std::int32_t(*r);
}

Result<std::uint64_t> Reader<std::uint64_t>::read(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) return invalid_value(v, "u64");
    return invalid_type(v, "u64");
}

Result<bool> Reader<bool>::read(const Json& v) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    return v.get<bool>();
}

Result<double> Reader<double>::read(const Json& v) {
    if (!v.is_number()) return invalid_type(v, "f64");
    return v.get<double>();
}

Result<float> Reader<float>::read(const Json& v) {
    if (!v.is_number()) return invalid_type(v, "f32");
    return static_cast<float>(v.get<double>());
}

}  // namespace vantle::json

// The one JSON layer of the native side: strict parsing, typed reading with readable
// reasons, and records that arrive as objects or as arrays of their values in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace vantle::json {

// Objects keep insertion order, so records written here come out with the keys in the
// order their code puts them in.
using Json = nlohmann::ordered_json;

// Deeper input is refused: values this deep would exhaust the stack of every recursive
// walk over them (copies, writing, binding).
inline constexpr std::size_t kMaxDepth = 512;

// A repeated key normally keeps its first place and its last value.
struct ParseOptions {
    // The parse fails with "duplicate field `{}`".
    bool reject_duplicate_keys = false;
    // Every pair stays, in input order, for records that refuse repeated fields
    // (Record<T>::refuse_duplicate_keys). find_key still sees the last value, and
    // Reader<Json> hands values on without the repeats.
    bool keep_duplicate_keys = false;
};

// Parses text into a value. Lone UTF-16 surrogates written as \u escapes become U+FFFD
// instead of failing the whole document; nesting deeper than kMaxDepth is refused.
Result<Json> parse(std::string_view text, ParseOptions options = {});

// The value of the last pair with this key in an object, nullptr when there is none.
const Json* find_key(const Json& object, std::string_view key);

// A copy in which every object holds each key once (its first place, its last value).
Json without_repeated_keys(const Json& value);

// Serialises compactly, with the library's escapes; each byte of a string that is not part
// of valid UTF-8 becomes U+FFFD, never an error.
std::string dump(const Json& value);

// Appends text as a JSON string, the same way.
void append_string(std::string& out, std::string_view text);

// The same, with the keys of every object, nested ones included, in ascending byte order.
std::string dump_sorted(const Json& value);

// "string \"5\"", "floating point `5.5`", "map", ... as used in type-mismatch reasons.
std::string describe(const Json& value);

// "invalid type: {what it is}, expected {what was wanted}".
Error invalid_type(const Json& value, std::string_view expected);

// ---- typed reading ---------------------------------------------------------------

template <class T>
struct Reader;

template <class T>
Result<T> read(const Json& v) {
    return Reader<T>::read(v);
}

template <>
struct Reader<std::string> {
    static Result<std::string> read(const Json& v);
};
template <>
struct Reader<std::int64_t> {
    static Result<std::int64_t> read(const Json& v);
};
template <>
struct Reader<std::uint64_t> {
    static Result<std::uint64_t> read(const Json& v);
};
template <>
struct Reader<std::int32_t> {
    static Result<std::int32_t> read(const Json& v);
};
template <>
struct Reader<bool> {
    static Result<bool> read(const Json& v);
};
template <>
struct Reader<double> {
    static Result<double> read(const Json& v);
};
template <>
struct Reader<float> {
    static Result<float> read(const Json& v);
};
template <>
struct Reader<Json> {
    static Result<Json> read(const Json& v) { return without_repeated_keys(v); }
};

template <class T>
struct Reader<std::optional<T>> {
    static Result<std::optional<T>> read(const Json& v) {
        if (v.is_null()) return std::optional<T>{};
        auto r = Reader<T>::read(v);
        if (!r.ok()) return std::move(r).error();
        return std::optional<T>{std::move(r).value()};
    }
};

template <class T>
struct Reader<std::vector<T>> {
    static Result<std::vector<T>> read(const Json& v) {
        if (!v.is_array()) return invalid_type(v, "a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v) {
            auto r = Reader<T>::read(item);
            if (!r.ok()) return std::move(r).error();
            out.push_back(std::move(r).value());
        }
        return out;
    }
};

// ---- records -----------------------------------------------------------------------
//
// A record type declares its wire form once:
//
//   struct MoveBookInput { std::string book_id; std::optional<std::string> topic_id; ... };
//   template <> struct vantle::json::Record<MoveBookInput> {
//       static constexpr std::string_view name = "MoveBookInput";
//       static constexpr auto fields = std::make_tuple(
//           field("bookId", &MoveBookInput::book_id), field("topicId", &MoveBookInput::topic_id));
//   };
//
// Unknown keys are ignored; an optional field may be absent or null; a missing required
// field fails with "missing field `{}`". The array form carries the values in field order.
// A record that declares `static constexpr bool refuse_duplicate_keys = true;` fails with
// "duplicate field `{}`" for a field given twice (in input parsed with keep_duplicate_keys).

template <class T, class M>
struct Field {
    std::string_view key;
    M T::*member;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
    return {key, member};
}

template <class T>
struct Record;  // specialise per record type

template <class M>
struct is_optional : std::false_type {};
template <class M>
struct is_optional<std::optional<M>> : std::true_type {};

Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
bool key_repeated(const Json& object, std::string_view key);
Error invalid_length(std::size_t got, std::string_view record, std::size_t fields);

template <class T>
Result<T> read_record(const Json& v) {
    constexpr auto& fields = Record<T>::fields;
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
    T out{};
    std::optional<Error> failure;
    if (v.is_object()) {
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& fl) {
                    if (failure) return;
                    using M = std::remove_cvref_t<decltype(out.*(fl.member))>;
                    if constexpr (requires { Record<T>::refuse_duplicate_keys; }) {
                        if (Record<T>::refuse_duplicate_keys && key_repeated(v, fl.key)) {
                            failure = duplicate_field(fl.key);
                            return;
                        }
                    }
                    const Json* slot = find_key(v, fl.key);
                    if (slot == nullptr) {
                        if constexpr (!is_optional<M>::value) failure = missing_field(fl.key);
                        return;
                    }
                    auto r = Reader<M>::read(*slot);
                    if (!r.ok()) {
                        failure = std::move(r).error();
                        return;
                    }
                    out.*(fl.member) = std::move(r).value();
                };
                (one(f), ...);
            },
            fields);
    } else if (v.is_array()) {
        if (v.size() > count) return invalid_length(v.size(), Record<T>::name, count);
        std::size_t index = 0;
        std::apply(
            [&](const auto&... f) {
                auto one = [&](const auto& fl) {
                    if (failure) return;
                    using M = std::remove_cvref_t<decltype(out.*(fl.member))>;
                    std::size_t i = index++;
                    if (i >= v.size()) {
                        if constexpr (!is_optional<M>::value)
                            failure = invalid_length(v.size(), Record<T>::name, count);
                        return;
                    }
                    auto r = Reader<M>::read(v[i]);
                    if (!r.ok()) {
                        failure = std::move(r).error();
                        return;
                    }
                    out.*(fl.member) = std::move(r).value();
                };
                (one(f), ...);
            },
            fields);
    } else {
        return invalid_type(v, std::string("struct ") + std::string(Record<T>::name));
    }
    if (failure) return std::move(*failure);
    return out;
}

template <class T>
concept RecordType = requires {
    Record<T>::fields;
};

template <RecordType T>
struct Reader<T> {
    static Result<T> read(const Json& v) { return read_record<T>(v); }
};

}  // namespace vantle::json

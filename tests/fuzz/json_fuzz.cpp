// The strict JSON reader: any text parses or fails with a reason; what parses writes out
// and reads back to the same value; and it reads what the library's own parser reads, to
// the kind of every number, as it parses most texts with a scanner of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/json.hpp"

namespace {

using vantle::json::Json;

// Equal values of equal kinds throughout: the library's equality takes an unsigned 5 for a
// signed one.
bool same(const Json& a, const Json& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool keep : {false, true}) {
        vantle::json::ParseOptions options;
        options.keep_duplicate_keys = keep;
        auto parsed = vantle::json::parse(text, options);
        if (!parsed.ok()) continue;
        auto plain = vantle::json::without_repeated_keys(parsed.value());
        auto again = vantle::json::parse(vantle::json::dump(plain));
        if (!again.ok() || again.value() != plain) __builtin_trap();
        (void)vantle::json::dump_sorted(parsed.value());
    }
    vantle::json::ParseOptions strict;
    strict.reject_duplicate_keys = true;
    (void)vantle::json::parse(text, strict);

    // Against the library: the same value, or the library's own error text. Only the reader's
    // two additions may differ: lone surrogate escapes (read as U+FFFD, only in a text with
    // a \u escape) and the depth limit.
    auto ours = vantle::json::parse(text);
    std::string reference_error;
    Json reference;
    try {
        reference = Json::parse(text);
    } catch (const Json::exception& e) {
        reference_error = e.what();
    }
    bool escapes = text.find("\\u") != std::string_view::npos;
    if (ours.ok()) {
        if (reference_error.empty() ? !same(ours.value(), reference) : !escapes) __builtin_trap();
    } else if (ours.error().message.find("nested deeper") == std::string::npos) {
        // A repaired text fails where the library's does, but its position can differ.
        if (reference_error.empty() || (!escapes && ours.error().message != reference_error))
            __builtin_trap();
    }
    return 0;
}

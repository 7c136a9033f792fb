// The strict JSON reader: any text parses or fails with a reason; what parses writes out
// and reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/json.hpp"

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
    return 0;
}

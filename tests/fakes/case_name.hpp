// Names for the cases of a parameterised suite: the case's place in its table, then the
// first words of what it holds ("3_set_api_key_provider"). The place keeps the names unique
// and the words say which case failed; GoogleTest takes only letters, digits and '_'.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantle::fakes {

inline std::string case_name(std::size_t index, std::string_view words) {
    constexpr std::size_t kLongest = 64;
    std::string out = std::to_string(index);
    bool gap = true;
    for (unsigned char c : words) {
        if (out.size() >= kLongest) break;
        if (!std::isalnum(c)) {
            gap = true;
            continue;
        }
        if (gap) out += '_';
        out += char(c);
        gap = false;
    }
    return out;
}

// The name of the argument an argument error names ("invalid args `key` for ..."), or
// "accepted" when the case expects none.
inline std::string_view refused_key(const char* error) {
    if (error == nullptr) return "accepted";
    std::string_view e(error);
    auto open = e.find('`');
    auto close = open == std::string_view::npos ? open : e.find('`', open + 1);
    return close == std::string_view::npos ? e : e.substr(open + 1, close - open - 1);
}

// The key and the reason of an argument error: "chapterChunk missing field `charCount`".
inline std::string refusal(const char* error) {
    if (error == nullptr) return "accepted";
    std::string_view e(error);
    auto reason = e.find("`: ");
    return std::string(refused_key(error)) + " " +
           std::string(reason == std::string_view::npos ? e : e.substr(reason + 3));
}

}  // namespace vantle::fakes

// The rows of a select answer as the page library rebuilds them: one object per row, keyed
// by column name in column order, so tests can state rows the way the page sees them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/ipc_value.hpp"
#include "support/json.hpp"

namespace vantle::fakes {

// A select answer's whole text, the part that spilled into its memory file included.
inline std::string answer_text(RawJson& answer) {
    auto text = std::move(answer).whole();
    if (!text.ok()) throw std::runtime_error(text.error().message);
    return std::move(text).value();
}

inline json::Json row_objects(const json::Json& answer) {
    const json::Json& columns = answer.at("columns");
    const json::Json& values = answer.at("values");
    std::size_t n = columns.size(), rows = answer.at("rows").get<std::size_t>();
    if (values.size() != n * rows) throw std::runtime_error("select answer: values do not fill the rows");
    json::Json out = json::Json::array();
    for (std::size_t r = 0; r < rows; ++r) {
        json::Json row = json::Json::object();
        for (std::size_t c = 0; c < n; ++c) row[columns[c].get<std::string>()] = values[r * n + c];
        out.push_back(std::move(row));
    }
    return out;
}

// The same as JSON text, each value kept exactly as the answer wrote it (a re-written number
// could read differently).
inline std::string row_objects_text(const std::string& answer) {
    auto parsed = json::parse(answer);
    if (!parsed.ok()) throw std::runtime_error(parsed.error().message);
    const json::Json& columns = parsed->at("columns");
    std::size_t n = columns.size(), rows = parsed->at("rows").get<std::size_t>();
    // The values' texts, split at the commas of the values array itself.
    std::string_view rest(answer);
    rest.remove_prefix(rest.find(R"("values":[)") + 10);
    std::vector<std::string_view> texts;
    std::size_t start = 0, depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[') {
            ++depth;
        } else if ((c == ',' && depth == 0) || (c == ']' && depth-- == 0)) {
            if (i > start) texts.push_back(rest.substr(start, i - start));
            start = i + 1;
            if (c == ']') break;
        }
    }
    if (texts.size() != n * rows) throw std::runtime_error("select answer: values do not fill the rows");
    std::string out = "[";
    for (std::size_t r = 0; r < rows; ++r) {
        out += r ? ",{" : "{";
        for (std::size_t c = 0; c < n; ++c) {
            if (c) out += ',';
            out += json::dump(columns[c]) + ":" + std::string(texts[r * n + c]);
        }
        out += '}';
    }
    return out + "]";
}

}  // namespace vantle::fakes

// What crosses the page boundary: a JSON value, JSON text already written, or raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "support/json.hpp"
#include "support/memory_file.hpp"
#include "support/result.hpp"

namespace vantle {

using Bytes = std::vector<std::uint8_t>;

// Past this size a text written piece by piece moves on into a memory file (see RawJson).
inline constexpr std::size_t kSpillSize = std::size_t(1) << 20;

// JSON text produced directly (large answers such as query rows skip the value tree). A
// writer of a text that may grow long calls spill() after each piece: past kSpillSize what
// is written so far moves on into a memory file, so a long answer is never held, nor
// copied, whole in this process; the shell hands that file to the page as it is.
struct RawJson {
    RawJson() = default;
    explicit RawJson(std::string whole) : text(std::move(whole)) {}

    std::string text;          // the text; once spilled, what followed the file's part
    support::MemoryFile file;  // the text's beginning, once spilled
    bool file_failed = false;  // no memory file could be made: the text stays here

    Result<void> spill() {
        if (text.size() < kSpillSize || file_failed) return {};
        if (!file.is_open()) {
            auto created = support::MemoryFile::create();
            if (!created.ok()) {
                file_failed = true;
                return {};
            }
            file = std::move(created).value();
        }
        auto appended = file.append(text);
        if (!appended.ok()) return appended;
        text.clear();
        return {};
    }

    // The whole text, read back from the memory file when there is one.
    Result<std::string> whole() && {
        if (!file.is_open()) return std::move(text);
        auto head = file.read_all();
        if (!head.ok()) return std::move(head).error();
        return std::move(*head) + text;
    }
};

using IpcValue = std::variant<json::Json, RawJson, Bytes>;
using IpcResult = Result<IpcValue>;

// A call's arguments: one JSON value (normally an object) or a bytes payload.
using CallPayload = std::variant<json::Json, Bytes>;

// Called exactly once per call, from any thread.
using Reply = std::function<void(IpcResult)>;

inline IpcResult null_result() { return IpcValue{json::Json(nullptr)}; }

}  // namespace vantle

// What crosses the page boundary: a JSON value, JSON text already written, or raw bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"

namespace vantle {

using Bytes = std::vector<std::uint8_t>;

// JSON text produced directly (large answers such as query rows skip the value tree).
struct RawJson {
    std::string text;
};

using IpcValue = std::variant<json::Json, RawJson, Bytes>;
using IpcResult = Result<IpcValue>;

// A call's arguments: one JSON value (normally an object) or a bytes payload.
using CallPayload = std::variant<json::Json, Bytes>;

// Called exactly once per call, from any thread.
using Reply = std::function<void(IpcResult)>;

inline IpcResult null_result() { return IpcValue{json::Json(nullptr)}; }

}  // namespace vantle

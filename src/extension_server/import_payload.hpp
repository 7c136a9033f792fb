// A web page captured by the browser extension: the body of POST /import and the payload
// of the event "extension-import".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace vantle::extension_server {

struct ImportPayload {
    std::string url;
    std::string title;  // "" when missing
    std::string html;   // may be empty
    std::optional<std::string> site_name;
    std::optional<std::int64_t> captured_at;
};

// Reads the JSON text strictly: a repeated key, a missing `url` or `html`, or a value of
// the wrong type is an error (the JSON reader's description); unknown keys are ignored.
Result<ImportPayload> read_import_payload(std::string_view text);

// Why the payload cannot be imported ("缺少 url", "缺少 html"), or nothing when it can.
std::optional<std::string> import_refusal(const ImportPayload& payload);

// The event payload: all five keys in table order, absent values as null.
json::Json to_event_json(ImportPayload payload);

}  // namespace vantle::extension_server

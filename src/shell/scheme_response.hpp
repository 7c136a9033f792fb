// Finishing a custom-scheme request with an in-memory body.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantle::shell {

// Answers with the body, its content type first and then the given headers (empty values
// are left out).
void finish_response(WebKitURISchemeRequest* request, guint status, std::string body,
                     const char* content_type,
                     const std::vector<std::pair<std::string, std::string>>& headers = {});
// The same with a body already in a GBytes, whose reference it takes.
void finish_response(WebKitURISchemeRequest* request, guint status, GBytes* body, const char* content_type,
                     const std::vector<std::pair<std::string, std::string>>& headers = {});

// A GBytes that owns the text or bytes moved into it, without copying them.
GBytes* bytes_owning(std::string&& text);
GBytes* bytes_owning(std::vector<std::uint8_t>&& bytes);

}  // namespace vantle::shell

// Finishing a custom-scheme request with an in-memory body.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace vantle::shell {

// Answers with the body, its content type first and then the given headers (empty values
// are left out).
void finish_response(WebKitURISchemeRequest* request, guint status, std::string body,
                     const char* content_type,
                     const std::vector<std::pair<std::string, std::string>>& headers = {});

}  // namespace vantle::shell

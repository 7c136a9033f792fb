// The asset: scheme: local files of the asset scope, streamed from disk with byte ranges.
#pragma once

#include <string>

#include "bridges/scope_store.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace vantle::shell {

// GTK main thread. Answers asset://localhost/<percent-encoded absolute path>; the file is
// read later by the web view, a piece at a time.
void serve_asset(WebKitURISchemeRequest* request, const bridges::ScopeStore& scopes,
                 const std::string& app_origin);

}  // namespace vantle::shell

// The loopback server through which the browser extension and outside tools reach the app.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/app_handle.hpp"

namespace vantle::extension_server {

// The record of the running server, set once for the process.
struct ExtensionEndpoint {
    std::string token;  // 64 hex digits
    std::uint16_t port = 0;
};

// The endpoint of the running server; nothing before start-up and after a failed one.
std::optional<ExtensionEndpoint> endpoint();

// Called once by the setup step. Reports its own failures and never fails the caller.
void start(runtime::AppHandlePtr app);

}  // namespace vantle::extension_server

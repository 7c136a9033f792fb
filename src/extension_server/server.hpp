// The loopback server through which the browser extension and outside tools reach the app.
#pragma once

#include "runtime/app_handle.hpp"

namespace vantle::extension_server {

// Called once by the setup step. Reports its own failures and never fails the caller.
void start(runtime::AppHandlePtr app);

}  // namespace vantle::extension_server

// Scripts the shell injects at document start into the top frame of its own pages.
#pragma once

#include <string>
#include <vector>

namespace vantle::shell {

// Defines window.__VANTLE_IPC__ in the application's own top-level pages only: the page
// library finds the shell through it and claims, once, the channel that carries key (the
// proof the IPC entry asks of every call); events arrive through its deliver(), which
// takes the key too. media_base is the loopback media server's address prefix (empty when
// it is not running). Each of bridge_scripts is a function expression, called inside the
// same closure with send(command, body), which posts the call with the key.
std::string ipc_bootstrap_script(const std::string& app_origin, const std::string& label, bool automation,
                                 const std::string& media_base, const std::string& key,
                                 const std::vector<std::string>& bridge_scripts);

}  // namespace vantle::shell

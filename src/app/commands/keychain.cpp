#include "app/api_keys.hpp"
#include "app/commands/commands.hpp"

namespace vantle::app::commands {

using json::Json;

// Keys are secrets: neither the arguments nor the answers of these two are ever logged.

IpcResult set_api_key(const CommandCall& call) {
    auto provider = VANTLE_ARG(call, std::string, "provider");
    auto key = VANTLE_ARG(call, std::string, "key");
    VANTLE_TRY_VOID(api_keys::set_api_key(provider, key));
    return null_result();
}

IpcResult get_api_key(const CommandCall& call) {
    auto provider = VANTLE_ARG(call, std::string, "provider");
    auto key = VANTLE_TRY(api_keys::get_api_key(provider));
    return IpcValue{Json(std::move(key))};
}

}  // namespace vantle::app::commands

#include "app/api_keys.hpp"
#include "app/commands/commands.hpp"

namespace vantle::app::commands {

using json::Json;

// Keys are secrets: neither the arguments nor the answers of these two are ever logged.

namespace {

// The page names the keychain entry: only the app's own providers, so no page text becomes
// an account name. The empty name goes on to the keychain, which refuses it in its words.
Result<void> check_provider(const std::string& provider) {
    if (provider.empty() || api_keys::known_provider(provider)) return ok();
    return make_error("不支持的 API Key 提供方");
}

}  // namespace

IpcResult set_api_key(const CommandCall& call) {
    auto provider = VANTLE_ARG(call, std::string, "provider");
    auto key = VANTLE_ARG(call, std::string, "key");
    VANTLE_TRY_VOID(check_provider(provider));
    VANTLE_TRY_VOID(api_keys::set_api_key(provider, key));
    return null_result();
}

IpcResult get_api_key(const CommandCall& call) {
    auto provider = VANTLE_ARG(call, std::string, "provider");
    VANTLE_TRY_VOID(check_provider(provider));
    auto key = VANTLE_TRY(api_keys::get_api_key(provider));
    return IpcValue{Json(std::move(key))};
}

}  // namespace vantle::app::commands

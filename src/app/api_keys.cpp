#include "app/api_keys.hpp"

#include <algorithm>

namespace vantle::app::api_keys {

bool known_provider(std::string_view provider) {
    return std::find(std::begin(kProviders), std::end(kProviders), provider) != std::end(kProviders);
}

Result<std::string> get_api_key(std::string_view provider, std::chrono::milliseconds limit) {
    auto current = VANTLE_TRY(keychain::read_password({kService, provider}, limit));
    if (current) return std::move(*current);
    auto older = VANTLE_TRY(keychain::read_password({kOlderService, provider}, limit));
    if (!older) return std::string();
    // A failed copy is harmless: the next read falls back again.
    (void)keychain::write_password({kService, provider}, *older, limit);
    return std::move(*older);
}

Result<void> set_api_key(std::string_view provider, std::string_view key, std::chrono::milliseconds limit) {
    if (!key.empty()) return keychain::write_password({kService, provider}, key, limit);
    // The older entry first: if deleting it fails, the key is still visibly set and the
    // caller sees the failure, rather than a clear that the next read silently undoes.
    VANTLE_TRY(keychain::delete_password({kOlderService, provider}, limit));
    VANTLE_TRY(keychain::delete_password({kService, provider}, limit));
    return ok();
}

}  // namespace vantle::app::api_keys

// The user's API keys: one keychain entry per provider under the service "vantle"; a read
// that finds none falls back to the older service "ostrelume" and copies the value forward.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "app/keychain.hpp"
#include "support/result.hpp"

namespace vantle::app::api_keys {

inline constexpr std::string_view kService = "vantle";
inline constexpr std::string_view kOlderService = "ostrelume";

// The providers whose keys the app keeps ("siliconflow-proxy" is the embedding service's
// older account). The commands take no other name.
inline constexpr std::string_view kProviders[] = {"deepseek", "siliconflow", "dashscope",
                                                  "tavily",   "bocha",       "siliconflow-proxy"};
bool known_provider(std::string_view provider);

// Blocking (keychain): sync lane or another worker.
// The key of the provider, "" when none is stored under either service.
Result<std::string> get_api_key(std::string_view provider,
                                std::chrono::milliseconds limit = keychain::kTimeLimit);

// Stores the key unchanged. The empty key clears the provider: its entries under both
// services go, so a cleared key is not copied forward again from the older service.
Result<void> set_api_key(std::string_view provider, std::string_view key,
                         std::chrono::milliseconds limit = keychain::kTimeLimit);

}  // namespace vantle::app::api_keys

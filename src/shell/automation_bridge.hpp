// Test builds driven by automation only: end-to-end scripts point the native side's outside
// services at local fakes through this bridge, as the page's own switch does for the page's
// clients. Other builds have neither the bridge nor the state it sets.
#pragma once

#ifdef VANTLE_AUTOMATION

#include <memory>

#include "bridges/bridge.hpp"
#include "transcribe/speech_client.hpp"

namespace vantle::shell {

inline constexpr std::string_view kSetServiceBaseUrls = "plugin:automation|set_service_base_urls";

// set_service_base_urls {speech}: the speech service's base address; null or "" restores
// the real one.
bridges::Bridge automation_bridge(std::shared_ptr<transcribe::SpeechServiceOverride> speech);

}  // namespace vantle::shell

#endif

/*
 * Builds, in automation builds, a bridge whose one operation replaces the speech service's base
 * address. It runs on a worker thread, reads its arguments through the JSON record below and
 * stores the address under the mutex of the override object it shares with the caller.
 */
#include "shell/automation_bridge.hpp"

#ifdef VANTLE_AUTOMATION

#include <optional>
#include <string>

#include "support/http_client.hpp"

namespace vantle::shell {

namespace {

struct BaseUrls {
    std::optional<std::string> speech;
};

}  // namespace

}  // namespace vantle::shell

template <>
struct vantle::json::Record<vantle::shell::BaseUrls> {
    static constexpr std::string_view name = "BaseUrls";
    static constexpr auto fields = std::make_tuple(field("speech", &vantle::shell::BaseUrls::speech));
};

namespace vantle::shell {

bridges::Bridge automation_bridge(std::shared_ptr<transcribe::SpeechServiceOverride> speech) {
    bridges::Bridge b;
    b.name = "automation";
    b.ops.push_back({"set_service_base_urls", bridges::OpThread::Worker,
                     bridges::sync_op([speech](const bridges::BridgeCall& call) -> IpcResult {
                         auto urls = VANTLE_TRY(bridges::read_args<BaseUrls>(call));
                         // A missing value becomes an empty string, which skips the URL parse but
                         // is still stored.
                         std::string base = urls.speech.value_or("");
                         if (!base.empty()) VANTLE_TRY(http::parse_request_url(base));
                         // Locked after parsing, so a refused address leaves the stored one
                         // unchanged.
                         std::lock_guard lock(speech->mutex);
                         speech->base_url = base;
                         return null_result();
                     })});
    return b;
}

}  // namespace vantle::shell

#endif

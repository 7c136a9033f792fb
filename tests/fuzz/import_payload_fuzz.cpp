// The body of POST /import: read strictly, checked, and turned into the page's event.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extension_server/import_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto payload = vantle::extension_server::read_import_payload(text);
    if (!payload.ok()) return 0;
    if (!vantle::extension_server::import_refusal(payload.value()))
        (void)vantle::json::dump(vantle::extension_server::to_event_json(std::move(payload).value()));
    return 0;
}

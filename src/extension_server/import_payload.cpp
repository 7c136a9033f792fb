#include "extension_server/import_payload.hpp"

#include "support/utf8.hpp"
#include "youtube_player/youtube_player.hpp"

namespace vantle::extension_server {

namespace {

using json::Json;

// A present key must hold a text (null counts as the wrong type); the text is moved out,
// as the captured HTML may be megabytes long.
Result<std::optional<std::string>> take_text(Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::optional<std::string>{};
    if (!it->is_string()) return json::invalid_type(*it, "a string");
    return std::optional<std::string>{std::move(it->get_ref<std::string&>())};
}

}  // namespace

Result<ImportPayload> read_import_payload(std::string_view text) {
    auto parsed = json::parse(text, {.reject_duplicate_keys = true});
    if (!parsed.ok()) return std::move(parsed).error();
    Json& v = *parsed;
    if (!v.is_object()) return json::invalid_type(v, "struct ImportPayload");
    ImportPayload p;
    auto url = VANTLE_TRY(take_text(v, "url"));
    if (!url) return json::missing_field("url");
    p.url = std::move(*url);
    p.title = VANTLE_TRY(take_text(v, "title")).value_or("");
    auto html = VANTLE_TRY(take_text(v, "html"));
    if (!html) return json::missing_field("html");
    p.html = std::move(*html);
    if (auto it = v.find("siteName"); it != v.end())
        p.site_name = VANTLE_TRY(json::read<std::optional<std::string>>(*it));
    if (auto it = v.find("capturedAt"); it != v.end())
        p.captured_at = VANTLE_TRY(json::read<std::optional<std::int64_t>>(*it));
    return p;
}

std::optional<std::string> import_refusal(const ImportPayload& p) {
    if (utf8::trim(p.url).empty()) return "缺少 url";
    // A video page needs no captured HTML: the reader shows the video for its address.
    if (utf8::trim(p.html).empty() && !youtube_player::is_youtube_url(p.url)) return "缺少 html";
    return std::nullopt;
}

Json to_event_json(ImportPayload p) {
    Json out = Json::object();
    out["url"] = std::move(p.url);
    out["title"] = std::move(p.title);
    out["html"] = std::move(p.html);
    out["siteName"] = p.site_name ? Json(std::move(*p.site_name)) : Json(nullptr);
    out["capturedAt"] = p.captured_at ? Json(*p.captured_at) : Json(nullptr);
    return out;
}

}  // namespace vantle::extension_server

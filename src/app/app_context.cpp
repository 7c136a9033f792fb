/*
 * Assembles the application's start-up configuration from the few inputs that can vary.
 * build_context checks the version and the development server address, joins the security policy
 * twice from one directive table, once per build kind, and asks the bridges layer for the access
 * list. The first step that fails ends it with an error, so a caller gets a complete context or
 * none.
 */
#include "app/app_context.hpp"

#include <charconv>

namespace vantle::app {

namespace {

const char* const kDirectives[][2] = {
    {"default-src", "'self'"},
    {"child-src", "'self' blob:"},
    {"connect-src", "'self' ipc: http://ipc.localhost blob: data:"},
    // blob: for the stylesheets and fonts of the book shown (the reader's frames inherit it).
    {"font-src", "'self' data: blob:"},
    {"frame-src", "'self' blob: http://127.0.0.1:17872 http://127.0.0.1:17873 http://127.0.0.1:17874 "
                  "http://127.0.0.1:17875 "
                  "http://127.0.0.1:17876"},
    {"img-src", "'self' data: blob: asset: http://asset.localhost https:"},
    {"media-src", "'self' blob: asset: http://asset.localhost"},
    {"script-src", "'self' blob:"},
    {"style-src", "'self' 'unsafe-inline' blob:"},
    {"worker-src", "'self' blob:"},
};

std::string join_policy(bool development) {
    std::string out;
    for (const auto& d : kDirectives) {
        if (!out.empty()) out += "; ";
        out += d[0];
        out += ' ';
        // The development value replaces the table's connect-src as a whole, adding localhost:1420
        // over ws and http. A source added to the table's entry must be added here too, or the
        // development policy goes without it.
        if (development && std::string_view(d[0]) == "connect-src")
            out += "'self' ipc: http://ipc.localhost ws://localhost:1420 http://localhost:1420 blob: data:";
        else out += d[1];
    }
    return out;
}

// Needs three dot-separated integers: "0.9.0" gives 0, 9 and 0, while "1.2" fails because the
// second piece finds no dot. On failure the parts already read stay written.
bool parse_semver(std::string_view v, int& major, int& minor, int& patch) {
    int* parts[] = {&major, &minor, &patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = i < 2 ? v.find('.') : v.size();
        if (dot == std::string_view::npos || dot == 0) return false;
        auto piece = v.substr(0, dot);
        auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), *parts[i]);
        if (ec != std::errc() || p != piece.data() + piece.size()) return false;
        v = i < 2 ? v.substr(dot + 1) : std::string_view{};
    }
    return true;
}

}  // namespace

std::string production_csp() { return join_policy(false); }
std::string development_csp() { return join_policy(true); }

Result<AppContext> build_context(const ContextInputs& inputs) {
    AppContext ctx;
    if (!parse_semver(inputs.version, ctx.version_major, ctx.version_minor, ctx.version_patch))
        return make_error("invalid version in the configuration: " + inputs.version);
    ctx.version = inputs.version;
    auto dev = url::parse(inputs.dev_server);
    if (!dev || !dev->hierarchical) return make_error("invalid development server URL: " + inputs.dev_server);
    ctx.dev_server = *dev;
    ctx.csp = production_csp();
    ctx.csp_development = development_csp();
    ctx.asset_scope = {"$APPDATA/article_images/**", "$APPDATA/canvas_media/**"};
    ctx.access = VANTLE_TRY(bridges::build_access_list(inputs.access));
    return ctx;
}

}  // namespace vantle::app

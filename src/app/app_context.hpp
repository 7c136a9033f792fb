// The compiled-in configuration: identity, the window "main", the security policy, the
// asset scope and the access list. Built once at start-up, read-only afterwards.
#pragma once

#include <string>
#include <vector>

#include "bridges/access_list.hpp"
#include "support/result.hpp"
#include "support/url.hpp"

namespace vantle::app {

struct WindowConfig {
    std::string label = "main";
    std::string title = "栖页";
    std::string entry = "/index.html";
    int width = 1280;
    int height = 900;
    bool resizable = true;
    bool decorations = true;
    bool visible = true;
};

struct AppContext {
    std::string product_name = "Vantle";
    std::string version = "0.9.0";
    int version_major = 0, version_minor = 9, version_patch = 0;
    // Names the desktop entry, icon and metainfo, the application's D-Bus name and its data,
    // cache and configuration folders.
    std::string identifier = "app.vantle.Vantle";
    // The two-part identifier of earlier builds, whose folders move to the new name.
    std::string legacy_identifier = "app.vantle";
    std::string description = "栖页：把读过的东西，收成一个个问题";
    std::string authors = "Vantle";
    std::string package_name = "vantle";

    WindowConfig main_window;

    // The application's own origin, where the embedded files are served.
    std::string app_scheme = "vantle";
    std::string app_host = "localhost";
    std::string app_origin() const { return app_scheme + "://" + app_host; }

    std::string csp;              // production policy
    std::string csp_development;  // development policy (development builds only)
    url::Url dev_server;          // "http://localhost:1420/"

    std::vector<std::string> asset_scope;  // "$APPDATA/article_images/**", ...

    bridges::AccessList access;
};

// The policy as a header value, directives in a fixed order.
std::string production_csp();
std::string development_csp();

struct ContextInputs {
    std::string version = "0.9.0";
    std::string dev_server = "http://localhost:1420/";
    bridges::AccessListSettings access;
};

// Parses every pattern, version and address; the first that does not parse is the error.
Result<AppContext> build_context(const ContextInputs& inputs = {});

}  // namespace vantle::app

// The navigation policy: the main frame of "main" stays on the app origin; user links to
// web, mail and phone addresses go to the opener; no page opens windows of its own.
#include "shell/shell_app.hpp"

#include <cstdio>

#include "bridges/bridges.hpp"

namespace vantle::shell {

void ShellApp::open_externally(const std::string& uri) {
    auto r = bridges::open_in_default_app(uri, context_.access.opener_scope);
    if (!r.ok()) std::fprintf(stderr, "[shell] 无法打开链接: %s\n", r.error().message.c_str());
}

gboolean ShellApp::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    std::string uri = webkit_uri_request_get_uri(req);
    std::string app_prefix = self->context_.app_origin() + "/";
    bool user_link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    auto external_scheme = [&] {
        return g_str_has_prefix(uri.c_str(), "http:") || g_str_has_prefix(uri.c_str(), "https:") ||
               g_str_has_prefix(uri.c_str(), "mailto:") || g_str_has_prefix(uri.c_str(), "tel:");
    };
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No page opens windows of its own; a link meant for a new window goes to the browser.
        if (user_link && external_scheme()) self->open_externally(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    Window* w = self->window_of(view);
    if (w == nullptr || w->label != "main") return FALSE;  // other windows keep their own rules
    if (uri.rfind(app_prefix, 0) == 0 || uri == self->context_.app_origin() ||
        g_str_has_prefix(uri.c_str(), "blob:") || uri == "about:blank" || uri == "about:srcdoc") {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The loopback player is shown in a frame of the page.
    if (g_str_has_prefix(uri.c_str(), "http://127.0.0.1:1787")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (user_link && external_scheme()) self->open_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* ShellApp::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace vantle::shell

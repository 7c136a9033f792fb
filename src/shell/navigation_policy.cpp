// The navigation policy. A navigation request does not tell the frame it is for, so it is
// admitted when some frame may show it and the response, which does tell, is checked
// again against its frame before anything is shown. User links to web, mail and phone
// addresses go to the opener; no page opens windows of its own.
#include "shell/navigation_policy.hpp"

#include <cstdio>

#include "bridges/bridges.hpp"
#include "extension_server/server.hpp"
#include "runtime/thread_check.hpp"
#include "shell/shell_app.hpp"
#include "support/url.hpp"

namespace vantle::shell {

namespace {

bool on_app_origin(const NavigationRules& rules, const url::Url& u) {
    return u.hierarchical && u.scheme == rules.app_scheme && u.userinfo.empty() && u.host == rules.app_host &&
           !u.port && (u.path.empty() || u.path[0] == '/');
}

bool is_player(const NavigationRules& rules, const url::Url& u) {
    return rules.player_port && u.hierarchical && u.scheme == "http" && u.userinfo.empty() &&
           u.host == "127.0.0.1" && u.port == int(*rules.player_port) &&
           u.path.compare(0, kPlayerPath.size(), kPlayerPath) == 0 && u.path.size() > kPlayerPath.size();
}

}  // namespace

bool main_frame_may_show(const NavigationRules& rules, std::string_view uri) {
    auto u = url::parse(uri);
    return u && on_app_origin(rules, *u);
}

// Never a document of the app's own origin: a copy of the app booted inside a frame would
// share the top page's origin. The app's frames show blob: and srcdoc documents it made.
bool sub_frame_may_show(const NavigationRules& rules, std::string_view uri) {
    if (uri == "about:blank" || uri == "about:srcdoc") return true;
    auto u = url::parse(uri);
    if (!u) return false;
    return u->scheme == "blob" || is_player(rules, *u);
}

bool is_web_address(std::string_view uri) {
    auto u = url::parse(uri);
    return u && (u->scheme == "http" || u->scheme == "https") && u->hierarchical && !u->host.empty();
}

bool opens_externally(std::string_view uri) {
    auto u = url::parse(uri);
    if (!u) return false;
    if (u->scheme == "mailto" || u->scheme == "tel") return true;
    return is_web_address(uri);
}

bool remote_window_may_show(std::string_view uri) {
    if (uri == "about:blank" || uri == "about:srcdoc") return true;
    auto u = url::parse(uri);
    return u && (u->scheme == "blob" || u->scheme == "data" || is_web_address(uri));
}

// ---- the web view's decisions ----------------------------------------------------------

void ShellApp::open_externally(const std::string& uri) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto r = bridges::open_in_default_app(uri, context_.access.opener_scope);
    if (!r.ok()) std::fprintf(stderr, "[shell] 无法打开链接: %s\n", r.error().message.c_str());
}

NavigationRules ShellApp::navigation_rules() const {
    NavigationRules rules{context_.app_scheme, context_.app_host, std::nullopt};
    if (auto endpoint = extension_server::endpoint()) rules.player_port = endpoint->port;
    return rules;
}

gboolean ShellApp::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self_ptr) {
    auto* self = static_cast<ShellApp*>(self_ptr);
    gboolean handled = TRUE;
    // A failed decision refuses: what was not checked is not shown.
    if (!support::guarded("shell", [&] { handled = self->decide_policy(view, decision, type); })) {
        webkit_policy_decision_ignore(decision);
        handled = TRUE;
    }
    return handled;
}

gboolean ShellApp::decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto decide = [&](bool use) {
        if (use) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return TRUE;
    };
    Window* w = window_of(view);
    if (w != nullptr && w->remote_content != nullptr) return decide_remote_policy(decision, type);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (w == nullptr || w->label != "main") return FALSE;  // other windows keep their own rules
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        NavigationRules rules = navigation_rules();
        bool main = webkit_response_policy_decision_is_main_frame_main_resource(response);
        if (uri != nullptr && (main ? main_frame_may_show(rules, uri) : sub_frame_may_show(rules, uri)))
            return FALSE;  // the default handler shows it, or downloads what cannot be shown
        // The frame stays as it was, which says nothing to the page; the line says why.
        std::fprintf(stderr, "[shell] %s不显示 %s\n", main ? "窗口" : "框架中", uri ? uri : "");
        return decide(false);
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string uri = raw ? raw : "";
    bool user_link =
        webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No page opens windows of its own; a link meant for a new window goes to the browser.
        if (user_link && opens_externally(uri)) open_externally(uri);
        return decide(false);
    }
    if (w == nullptr || w->label != "main") return FALSE;  // other windows keep their own rules
    NavigationRules rules = navigation_rules();
    if (main_frame_may_show(rules, uri) || sub_frame_may_show(rules, uri)) return decide(true);
    if (user_link && opens_externally(uri)) open_externally(uri);
    // Refused before any request, the frame stays as it was too; automation runs get a line as
    // well, so their scripts can wait for the decision rather than for time.
    else if (options_.automation) std::fprintf(stderr, "[shell] 不显示 %s\n", uri.c_str());
    return decide(false);
}

GtkWidget* ShellApp::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace vantle::shell

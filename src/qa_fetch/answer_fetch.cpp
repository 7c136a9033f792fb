/*
 * Opens a web page in its own window and passes on what the page reports through the window title.
 * run_fetch creates the window with an injected script and starts watch on another thread, then
 * returns without waiting for a result. watch polls the title, strips the prefix, and emits each
 * new report that is_title_entry accepts as a progress event. There is one window label, so a new
 * fetch ends the one before it.
 */
#include "qa_fetch/answer_fetch.hpp"

#include <system_error>

#include "runtime/task_pool.hpp"
#include "support/guard.hpp"
#include "support/http_client.hpp"
#include "support/json.hpp"
#include "support/url.hpp"

namespace vantle::qa_fetch {

// The report must be a percent-encoded JSON object without contentHtml: %7B%22a%22%3A1%7D decodes
// to {"a":1} and passes. Text that fails to decode or parse is turned down, not raised as an
// error.
bool is_title_entry(std::string_view report) {
    auto text = url::decode_component(report);
    if (!text) return false;
    auto value = json::parse(*text);
    return value.ok() && value.value().is_object() && !value.value().contains("contentHtml");
}

// Turns the exception for a thread that cannot be started into an error result, so run_fetch can
// close its window again.
Result<void> start_on_blocking_pool(std::function<void()> body) {
    try {
        runtime::blocking().spawn(std::move(body));
        return {};
    } catch (const std::system_error& e) {
        return make_error(std::string("cannot start the window's watcher thread: ") + e.what());
    }
}

Result<void> run_fetch(const runtime::AppHandlePtr& app, const std::string& answer_url, bool visible,
                       const FetchOptions& options) {
    // A new fetch replaces the old one; a failed close leaves nothing to do about it.
    if (app->window_exists(kWindowLabel)) (void)app->close_window(kWindowLabel);

    // Only web addresses: the window is a browser for the site's pages, not for local files.
    auto parsed = http::parse_request_url(answer_url);
    // The earlier window is closed by now, so even a refused address ends the previous fetch.
    if (!parsed.ok()) return make_error("URL 无效: " + parsed.error().message);

    runtime::WebviewWindowSpec spec;
    spec.label = std::string(kWindowLabel);
    spec.url = answer_url;
    spec.title = std::string(kWindowLabel);
    spec.width = kWindowWidth;
    spec.height = kWindowHeight;
    spec.visible = visible;
    spec.user_agent = std::string(kUserAgent);
    spec.init_script = std::string(fetch_script());
    auto window = app->create_webview_window(spec);
    if (!window.ok()) return make_error("创建窗口失败: " + window.error().message);

    runtime::WindowId id = window.value();
    // app, id and timing are captured by value because the watcher goes on after run_fetch has
    // returned.
    auto started = options.start_thread([app, id, timing = options.timing] {
        support::guarded("zhihu_fetch_watch", [&] { watch(app, id, timing); });
    });
    if (!started.ok()) {
        // A window nobody watches would stay open: it goes, and the run fails.
        (void)app->close_window(id);
        return make_error("创建窗口失败: " + started.error().message);
    }
    return {};
}

// Sends no signal to the watcher; it ends when its next title read fails.
void close_fetch(runtime::AppHandle& app) {
    if (app.window_exists(kWindowLabel)) (void)app.close_window(kWindowLabel);
}

std::optional<std::string> title_report(std::string_view title) {
    if (title.size() < kTitlePrefix.size() || title.substr(0, kTitlePrefix.size()) != kTitlePrefix)
        return std::nullopt;
    return std::string(title.substr(kTitlePrefix.size()));
}

// Reads the title at most timing.reads times, sleeping before each read: 3 reads at 2 s end after
// about 6 s, and then the window is closed.
void watch(const runtime::AppHandlePtr& app, runtime::WindowId window, WatchTiming timing) {
    std::string last;
    for (int i = 0; i < timing.reads; ++i) {
        std::this_thread::sleep_for(timing.interval);
        auto title = app->window_title(window);
        if (!title.ok()) return;  // the window is gone
        auto report = title_report(title.value());
        // Only the last emitted report is remembered: accepted titles A, A, B, A emit A, B, A. A
        // rejected title leaves last unchanged.
        if (!report || *report == last || !is_title_entry(*report)) continue;
        (void)app->emit_all(kProgressEvent, json::Json(*report));
        last = std::move(*report);
    }
    (void)app->close_window(window);
}

}  // namespace vantle::qa_fetch

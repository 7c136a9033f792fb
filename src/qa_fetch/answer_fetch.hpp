// One answer of the question-and-answer site, fetched in a hidden browser window of the
// application: the window runs the site's page with a page script of ours that reports its
// progress, and a watcher thread mirrors what the script writes into the window title as
// the progress event. The front end waits for the entry it needs and closes the window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/app_handle.hpp"
#include "support/result.hpp"

namespace vantle::qa_fetch {

inline constexpr std::string_view kWindowLabel = "zhihu-fetch";
inline constexpr std::string_view kProgressEvent = "zhihu-fetch-progress";
inline constexpr std::string_view kTitlePrefix = "ZHFETCH|";
// A desktop browser's identity, under which the site serves its full page.
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.4 Safari/605.1.15";
inline constexpr int kWindowWidth = 1100;
inline constexpr int kWindowHeight = 800;

// The page script of the window (fetch_script.js, compiled in).
std::string_view fetch_script();

struct WatchTiming {
    std::chrono::milliseconds interval{500};
    int reads = 200;
};

// Runs the function on a worker thread; an error when no thread can be started.
using ThreadStarter = std::function<Result<void>(std::function<void()>)>;
// On the blocking pool, which the watcher's waits between reads suit.
Result<void> start_on_blocking_pool(std::function<void()> body);

struct FetchOptions {
    WatchTiming timing;
    ThreadStarter start_thread = start_on_blocking_pool;
};

// Replaces any fetch window by a new one on the answer's address and starts its watcher.
// Errors: "URL 无效: {}" (not an absolute http(s) address; an earlier window is closed all
// the same) and "创建窗口失败: {}" (no window, or no watcher thread: then no window either).
Result<void> run_fetch(const runtime::AppHandlePtr& app, const std::string& answer_url, bool visible,
                       const FetchOptions& options = {});

// Closes the fetch window, if there is one.
void close_fetch(runtime::AppHandle& app);

// The text after the title prefix, for a title that carries a report.
std::optional<std::string> title_report(std::string_view title);

// Whether a title's report is an entry our page script writes there: URI-encoded JSON of an
// object without the answer's HTML. The script never puts the answer into the title, so a
// title that carries one was written by the site's page, which must not pass it off as
// the fetched answer.
bool is_title_entry(std::string_view report);

// The watcher: reads its window's title at each interval, emits each new entry it finds,
// stops when the window is gone, and closes its own window when its reads are spent.
void watch(const runtime::AppHandlePtr& app, runtime::WindowId window, WatchTiming timing);

}  // namespace vantle::qa_fetch

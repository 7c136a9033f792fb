// The answer fetch's native side against the test AppHandle's window table: the window a
// run asks for, what a run replaces and refuses, and what the watcher makes of the titles it
// reads.
#include "qa_fetch/answer_fetch.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "fakes/fake_app.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::qa_fetch {
namespace {

using namespace std::chrono_literals;

// These tests drive run_fetch, close_fetch and watch against a fake app that records windows and
// emitted events instead of showing anything. A run closes the previous fetch window, checks the
// address, creates the new window and then starts a watcher, and each step can be made to fail
// here. Most tests hold the watcher back and call watch themselves, so the order of title reads is
// fixed. The fragment at the end of this address shows that a run passes the address on unchanged.
const std::string kAnswer = "https://www.zhihu.com/question/1/answer/2#top";

// Runs the watcher body on the test's thread, once the run has answered.
struct HeldThread {
    // Holds the watcher without starting it, so no second thread reads titles or closes the window
    // while a test looks at it.
    std::function<void()> body;
    // The returned options capture this object by pointer, so it must outlive every run_fetch call
    // that uses them.
    FetchOptions options() {
        FetchOptions o;
        o.timing = {0ms, 3};
        // Returning success makes the run believe its watcher started, so it leaves the window
        // open.
        o.start_thread = [this](std::function<void()> b) -> Result<void> {
            body = std::move(b);
            return {};
        };
        return o;
    }
};

// Titles read in turn from a script, then the window reads as gone.
class ScriptedTitles : public fakes::FakeApp {
public:
    using FakeApp::close_window;
    using FakeApp::FakeApp;
    using FakeApp::window_title;
    // Served whatever window id is asked for and whether or not that window is open; the fake's
    // own answer counts only once this is empty.
    std::deque<std::string> titles;
    std::vector<runtime::WindowId> closed;
    int reads = 0;
    // Overriding one overload hides the base class's others of the same name, hence the using
    // declarations above. Reads past the end of the script are counted too.
    Result<std::string> window_title(runtime::WindowId id) override {
        ++reads;
        if (titles.empty()) return FakeApp::window_title(id);
        auto t = titles.front();
        titles.pop_front();
        return t;
    }
    // Records the id before passing the call on, so closed also holds attempts that fail.
    Result<void> close_window(runtime::WindowId id) override {
        closed.push_back(id);
        return FakeApp::close_window(id);
    }
};

// Returns payloads in the order they were emitted, checking the event name and target of each on
// the way. A payload that is not a JSON string throws.
std::vector<std::string> payloads(fakes::FakeApp& app) {
    std::vector<std::string> out;
    for (const auto& e : app.emitted()) {
        EXPECT_EQ(e.event, "zhihu-fetch-progress");
        EXPECT_EQ(e.target, "");
        out.push_back(e.payload.get<std::string>());
    }
    return out;
}

TEST(AnswerFetch, ARunOpensTheHiddenFetchWindowOnTheAddressAsGiven) {
    fakes::TempDir dir;
    auto app = std::make_shared<fakes::FakeApp>(dir.path());
    HeldThread thread;
    ASSERT_TRUE(run_fetch(app, kAnswer, false, thread.options()).ok());
    auto windows = app->windows();
    ASSERT_EQ(windows.size(), 1u);
    // Refers into the local windows vector, so it must not be used after windows is assigned again
    // below.
    const auto& spec = windows[0].spec;
    EXPECT_EQ(spec.label, "zhihu-fetch");
    EXPECT_EQ(spec.title, "zhihu-fetch");
    EXPECT_EQ(spec.url, kAnswer);
    EXPECT_EQ(spec.width, 1100);
    EXPECT_EQ(spec.height, 800);
    EXPECT_FALSE(spec.visible);
    // The length and the prefix together catch a changed user agent without repeating the whole
    // string.
    EXPECT_EQ(spec.user_agent.size(), 117u);
    EXPECT_EQ(
        spec.user_agent.rfind("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", 0), 0u);
    EXPECT_EQ(spec.init_script, std::string(fetch_script()));
    // The script reports through the window title, and this prefix is what the watcher looks for,
    // so both sides must keep the same one.
    EXPECT_NE(spec.init_script.find("ZHFETCH|"), std::string::npos);
    EXPECT_TRUE(thread.body != nullptr);

    // A second run replaces the window; visible is passed on.
    ASSERT_TRUE(run_fetch(app, kAnswer, true, thread.options()).ok());
    // The earlier vector is a copy and has to be fetched again. Closed windows stay in the fake's
    // table, so the replaced one is still at index 0.
    windows = app->windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_FALSE(windows[0].open);
    EXPECT_TRUE(windows[1].open);
    EXPECT_TRUE(windows[1].spec.visible);
}

TEST(AnswerFetch, AnAddressThatIsNotAWebAddressFailsAfterTheOldWindowIsClosed) {
    // A file or javascript address has a scheme, so the run has to check which scheme it is and
    // not just that there is one.
    for (const char* text :
         {"not a url", "", "/question/1/answer/2", "file:///etc/passwd", "javascript:x()"}) {
        fakes::TempDir dir;
        auto app = std::make_shared<fakes::FakeApp>(dir.path());
        HeldThread thread;
        ASSERT_TRUE(run_fetch(app, kAnswer, false, thread.options()).ok());
        auto r = run_fetch(app, text, false, thread.options());
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_EQ(r.error().message.rfind("URL 无效: ", 0), 0u) << r.error().message;
        auto windows = app->windows();
        // One entry, now closed, means that the refused run got as far as closing the old window
        // but never created its own.
        ASSERT_EQ(windows.size(), 1u) << text;
        EXPECT_FALSE(windows[0].open) << text;
    }
}

TEST(AnswerFetch, AWindowOrWatcherThatCannotStartFailsTheRunAndLeavesNoWindow) {
    fakes::TempDir dir;
    auto app = std::make_shared<fakes::FakeApp>(dir.path());
    app->create_error = "no display";
    // The default options are enough here, because window creation fails before a watcher would be
    // started.
    auto r = run_fetch(app, kAnswer, false);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "创建窗口失败: no display");

    app->create_error.reset();
    FetchOptions no_thread;
    no_thread.start_thread = [](std::function<void()>) -> Result<void> {
        return make_error("no threads left");
    };
    r = run_fetch(app, kAnswer, false, no_thread);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "创建窗口失败: no threads left");
    auto windows = app->windows();
    // The failed creation left no entry. This one is from the second run, which made its window
    // first and had to close it again when the watcher could not start.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_FALSE(windows[0].open);
    EXPECT_FALSE(app->window_exists("zhihu-fetch"));
}

TEST(AnswerFetch, CloseEndsTheWindowAndDoesNothingWithoutOne) {
    fakes::TempDir dir;
    auto app = std::make_shared<fakes::FakeApp>(dir.path());
    close_fetch(*app);
    EXPECT_TRUE(app->windows().empty());
    HeldThread thread;
    ASSERT_TRUE(run_fetch(app, kAnswer, false, thread.options()).ok());
    close_fetch(*app);
    EXPECT_FALSE(app->windows()[0].open);
}

TEST(AnswerFetch, TheWatcherEmitsEachNewReportOfTheTitleOnceThenClosesItsWindow) {
    fakes::TempDir dir;
    auto app = std::make_shared<ScriptedTitles>(dir.path());
    HeldThread thread;
    ASSERT_TRUE(run_fetch(app, kAnswer, false, thread.options()).ok());
    const std::string init = "%7B%22stage%22%3A%22init%22%2C%22t%22%3A1%7D";  // {"stage":"init","t":1}
    const std::string waiting = "%7B%22stage%22%3A%22waiting%22%7D";
    // Written by the page itself: the answer's HTML, and text that is no entry.
    const std::string forged = "%7B%22stage%22%3A%22content%22%2C%22contentHtml%22%3A%22x%22%7D";
    // Only the third, tenth and eleventh titles are emitted. The fourth repeats the last report;
    // the others lack the exact prefix, carry no readable JSON or name a stage that is not passed
    // on.
    app->titles = {"zhihu-fetch",      "ZHFETCH|",           "ZHFETCH|" + init,   "ZHFETCH|" + init,
                   "ZHFETCH",          "zhfetch|" + waiting, "ZHFETCH|" + forged, "ZHFETCH|%7B%2",
                   "ZHFETCH|not json", "ZHFETCH|" + waiting, "ZHFETCH|" + init};
    // Eleven reads for eleven titles: the script is used up exactly, and running out of reads is
    // what ends the watch.
    watch(app, app->windows()[0].id, {0ms, 11});
    // The second init counts as new because waiting came between: a report is compared with the
    // last one, not with all earlier ones. Payloads stay percent-encoded.
    EXPECT_EQ(payloads(*app), (std::vector<std::string>{init, waiting, init}));
    EXPECT_EQ(app->closed, std::vector<runtime::WindowId>{app->windows()[0].id});
    EXPECT_FALSE(app->window_exists("zhihu-fetch"));
}

TEST(AnswerFetch, AWatcherStopsWhenItsWindowIsGoneAndLeavesALaterWindowAlone) {
    fakes::TempDir dir;
    auto app = std::make_shared<ScriptedTitles>(dir.path());
    HeldThread first, second;
    ASSERT_TRUE(run_fetch(app, kAnswer, false, first.options()).ok());
    ASSERT_TRUE(run_fetch(app, kAnswer, false, second.options()).ok());
    app->emit_error = "no listeners";  // emission failures change nothing
    watch(app, app->windows()[0].id, {1ms, 200});
    // The first window was closed by the second run, so the first read fails and the watcher
    // returns with 199 reads unused.
    EXPECT_EQ(app->reads, 1);
    // A watcher that finds its window gone must not close anything, since the same label now
    // belongs to the later window.
    EXPECT_TRUE(app->closed.empty());
    EXPECT_TRUE(app->window_exists("zhihu-fetch"));
    EXPECT_TRUE(app->windows()[1].open);
}

TEST(AnswerFetch, TheWatcherOfARealThreadClosesItsWindowWhenItsReadsAreSpent) {
    fakes::TempDir dir;
    auto app = std::make_shared<fakes::FakeApp>(dir.path());
    FetchOptions quick;
    // No start_thread is set, so the run starts its own thread, which gives up after three reads 1
    // ms apart.
    quick.timing = {1ms, 3};
    ASSERT_TRUE(run_fetch(app, kAnswer, false, quick).ok());
    // Waits at least a second in all before giving up, but leaves as soon as the window is gone.
    for (int i = 0; i < 500 && app->window_exists("zhihu-fetch"); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(app->window_exists("zhihu-fetch"));
}

}  // namespace
}  // namespace vantle::qa_fetch

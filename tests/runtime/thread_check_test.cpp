#include "runtime/thread_check.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "runtime/task_pool.hpp"

namespace vantle::runtime {
namespace {

// Runs the check on a thread of its own, so the test thread's binding is not the one checked.
template <class F>
void on_other_thread(F check) {
    std::thread(check).join();
}

TEST(ThreadCheck, StopsACallFromAnotherThreadNamingFunctionAndThreads) {
#if !VANTLE_THREAD_CHECKS
    GTEST_SKIP() << "this build has the thread checks off";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ThreadChecker checker;
    checker.bind_to_current();
    VANTLE_ASSERT_ON_THREAD(checker, "the test thread");  // the bound thread passes
    EXPECT_DEATH(on_other_thread([&] {
                     pthread_setname_np(pthread_self(), "intruder");
                     VANTLE_ASSERT_ON_THREAD(checker, "the test thread");
                 }),
                 "operator\\(\\) must run on the test thread, but ran on thread \"intruder\" "
                 "\\(.*thread_check_test.cpp:[0-9]+\\)");
    // A checker bound to no thread stops every call: a missed binding shows at once.
    ThreadChecker unbound;
    EXPECT_DEATH(VANTLE_ASSERT_ON_THREAD(unbound, "the lane"), "must run on the lane");
}

TEST(ThreadCheck, TheSyncLaneRunsItsTasksOnTheThreadItsCheckerNames) {
#if !VANTLE_THREAD_CHECKS
    GTEST_SKIP() << "this build has the thread checks off";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SyncLane lane("test-lane");
    std::promise<bool> on_lane;
    lane.post([&] { on_lane.set_value(lane.checker().on_bound_thread()); });
    EXPECT_TRUE(on_lane.get_future().get());
    EXPECT_FALSE(lane.checker().on_bound_thread());
    EXPECT_DEATH(VANTLE_ASSERT_ON_THREAD(lane.checker(), "the SQL lane"), "must run on the SQL lane");
}

TEST(ThreadCheck, BlockingWorkStopsOnlyOnTheMainThread) {
#if !VANTLE_THREAD_CHECKS
    GTEST_SKIP() << "this build has the thread checks off";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            main_thread().bind_to_current();
            VANTLE_ASSERT_NOT_MAIN_THREAD();
        },
        "must run on a thread other than the GTK main thread");
    on_other_thread([] { VANTLE_ASSERT_NOT_MAIN_THREAD(); });
}

}  // namespace
}  // namespace vantle::runtime

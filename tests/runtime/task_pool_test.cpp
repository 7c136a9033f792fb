#include "runtime/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vantle::runtime {
namespace {

// Counts the threads that ran a task and have ended, by a thread-local's destructor, which
// runs as the thread finishes.
std::atomic<int> ENDED{0};
struct CountsItsEnd {
    bool armed = false;
    ~CountsItsEnd() {
        if (armed) ++ENDED;
    }
};
thread_local CountsItsEnd end_counter;

TEST(TaskPool, EndsOnlyOnceEveryThreadItStartedHasEnded) {
    ENDED = 0;
    constexpr int kTasks = 6;
    std::mutex mu;
    std::condition_variable cv;
    int waiting = 0;
    bool go = false;
    {
        // One thread to start with: the others are extra ones the pool adds while all are busy.
        TaskPool pool("test-pool", 1, kTasks);
        for (int i = 0; i < kTasks; ++i)
            pool.spawn([&] {
                end_counter.armed = true;
                std::unique_lock lock(mu);
                ++waiting;
                cv.notify_all();
                cv.wait(lock, [&] { return go; });
            });
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return waiting == kTasks; });
        go = true;
        cv.notify_all();
    }
    EXPECT_EQ(ENDED.load(), kTasks);
}

}  // namespace
}  // namespace vantle::runtime

#include "support/guard.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <vector>

#include "runtime/task_pool.hpp"

namespace vantle::support {
namespace {

TEST(Guard, AThrowingBodyAnswersItsCallOnceWithTheError) {
    std::vector<IpcResult> answers;
    Reply reply = [&](IpcResult r) { answers.push_back(std::move(r)); };
    answer_guarded("plugin:fs|write_text_file", reply,
                   [](const Reply&) { throw std::runtime_error("filesystem error: File name too long"); });
    // A body that answered before it threw keeps its answer.
    answer_guarded("op", reply, [](const Reply& once) {
        once(null_result());
        throw std::bad_alloc();
    });
    answer_guarded("op", reply, [](const Reply&) { throw 7; });
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_FALSE(answers[0].ok());
    EXPECT_EQ(answers[0].error().message,
              "plugin:fs|write_text_file failed: filesystem error: File name too long");
    EXPECT_TRUE(answers[1].ok());
    EXPECT_EQ(answers[2].error().message, "op failed: unknown exception");
}

TEST(Guard, PoolsAndTheSyncLaneOutliveAThrowingTask) {
    runtime::TaskPool pool("guard-test", 1, 1);
    runtime::SyncLane lane("guard-lane");
    pool.spawn([] { throw std::runtime_error("boom"); });
    lane.post([] { throw std::logic_error("boom"); });
    std::promise<int> from_pool, from_lane;
    pool.spawn([&] { from_pool.set_value(1); });
    lane.post([&] { from_lane.set_value(2); });
    EXPECT_EQ(from_pool.get_future().get(), 1);
    EXPECT_EQ(from_lane.get_future().get(), 2);
}

}  // namespace
}  // namespace vantle::support

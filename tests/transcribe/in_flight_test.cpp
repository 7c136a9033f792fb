// One run per task key at a time, and a key that always leaves with its run.
#include <gtest/gtest.h>

#include "transcribe/in_flight.hpp"

namespace vantle::transcribe {
namespace {

constexpr std::string_view kBusy = "busy";

std::string outcome(const std::shared_ptr<TranscribeInFlight>& state, const std::string& key) {
    auto r = InFlightGuard::acquire(state, key, kBusy);
    return r.ok() ? "taken" : r.error().message;
}

TEST(InFlightGuard, RefusesASecondRunForTheSameKeyUntilTheFirstEnds) {
    auto state = std::make_shared<TranscribeInFlight>();
    {
        auto first = InFlightGuard::acquire(state, "aaaa", kBusy);
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(outcome(state, "aaaa"), "busy");
        EXPECT_EQ(outcome(state, "bbbb"), "taken");  // other keys run in parallel
        auto moved = std::move(first).value();       // a moved guard still owns its key
        EXPECT_EQ(outcome(state, "aaaa"), "busy");
    }
    EXPECT_TRUE(state->keys.empty());
    EXPECT_EQ(outcome(state, "aaaa"), "taken");
}

TEST(InFlightGuard, ABrokenSetRefusesEveryRunAndKeepsItsKeys) {
    auto state = std::make_shared<TranscribeInFlight>();
    {
        auto held = InFlightGuard::acquire(state, "aaaa", kBusy);
        ASSERT_TRUE(held.ok());
        std::lock_guard lock(state->mutex);
        state->broken = true;  // as after an insert that threw half-way
    }
    EXPECT_EQ(state->keys.count("aaaa"), 1u);
    EXPECT_EQ(outcome(state, "cccc"), "转写在飞锁异常");
}

}  // namespace
}  // namespace vantle::transcribe

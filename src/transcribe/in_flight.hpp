// The task keys of transcriptions under way, so one file or episode is never transcribed
// twice at once. Owned by the shell as managed state for the life of the process.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vantle::transcribe {

inline constexpr std::string_view kInFlightBroken = "转写在飞锁异常";

struct TranscribeInFlight {
    std::mutex mutex;
    std::set<std::string> keys;
    // Set when an insert or removal failed half-way (it threw while the mutex was held):
    // the set can no longer be trusted, so new runs are refused and removals skipped.
    bool broken = false;
};

// Holds one key in the set for the life of a run; removes it whatever way the run ends.
class InFlightGuard {
public:
    // Inserts key, or fails with busy_text when a run for it is under way and with
    // kInFlightBroken when the set is broken.
    static Result<InFlightGuard> acquire(std::shared_ptr<TranscribeInFlight> state, std::string key,
                                         std::string_view busy_text);

    InFlightGuard(InFlightGuard&& other) noexcept = default;
    InFlightGuard& operator=(InFlightGuard&&) = delete;
    InFlightGuard(const InFlightGuard&) = delete;
    ~InFlightGuard();

    const std::string& key() const { return key_; }

private:
    InFlightGuard(std::shared_ptr<TranscribeInFlight> state, std::string key)
        : state_(std::move(state)), key_(std::move(key)) {}
    std::shared_ptr<TranscribeInFlight> state_;  // empty once moved from
    std::string key_;
};

}  // namespace vantle::transcribe

/*
 * Registers a key in the shared set on acquire and erases it when the guard is destroyed, both
 * under the set's mutex and both stopped by its broken flag.
 */
#include "transcribe/in_flight.hpp"

namespace vantle::transcribe {

Result<InFlightGuard> InFlightGuard::acquire(std::shared_ptr<TranscribeInFlight> state, std::string key,
                                             std::string_view busy_text) {
    std::lock_guard lock(state->mutex);
    if (state->broken) return make_error(std::string(kInFlightBroken));
    if (state->keys.count(key) != 0) return make_error(std::string(busy_text));
    try {
        state->keys.insert(key);
    } catch (...) {
        state->broken = true;
        throw;
    }
    return InFlightGuard(std::move(state), std::move(key));
}

InFlightGuard::~InFlightGuard() {
    // A moved-from guard must not erase the key its successor still holds.
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (state_->broken) return;
    try {
        state_->keys.erase(key_);
    } catch (...) {
        state_->broken = true;
    }
}

}  // namespace vantle::transcribe

// Exceptions stop at every thread and callback boundary: what a body throws there is logged
// and, where a call waits for its answer, answered as an error. Nothing ends the process.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/ipc_value.hpp"

namespace vantle::support {

// The text of the exception being handled; call only inside a catch block.
std::string current_exception_text();

// "[{where}] exception caught: {text}" on standard error.
void report_exception(std::string_view where, std::string_view text) noexcept;

// Runs fn; an exception it throws is reported and goes no further. Answers whether fn
// returned normally.
template <class F>
bool guarded(std::string_view where, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        try {
            report_exception(where, current_exception_text());
        } catch (...) {}
        return false;
    }
}

// A reply that answers once; later answers are dropped.
inline Reply reply_once(Reply reply) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, reply = std::move(reply)](IpcResult result) {
        if (!answered->exchange(true)) reply(std::move(result));
    };
}

// Runs fn with a reply that answers once. When fn throws, the exception is reported and the
// call answered with "{what} failed: {text}", unless fn answered it already.
template <class F>
void answer_guarded(std::string_view what, Reply reply, F&& fn) noexcept {
    Reply once;
    try {
        once = reply_once(reply);
        std::forward<F>(fn)(once);
    } catch (...) {
        guarded(what, [&] {
            std::string text = current_exception_text();
            report_exception(what, text);
            (once ? once : reply)(make_error(std::string(what) + " failed: " + text));
        });
    }
}

}  // namespace vantle::support

// Signal handlers that no exception leaves.
#pragma once

#include <glib-object.h>

#include "support/guard.hpp"

namespace vantle::shell {

// GLib calls signal handlers from C code, which no exception may cross: a handler connected
// through VANTLE_GUARDED runs guarded, and answers the fallback value when it throws.
template <class F>
struct SignalGuard;
template <class R, class... A>
struct SignalGuard<R (*)(A...)> {
    template <R (*Handler)(A...), R Fallback>
    static R call(A... a) {
        R out = Fallback;
        support::guarded("shell", [&] { out = Handler(a...); });
        return out;
    }
};
template <class... A>
struct SignalGuard<void (*)(A...)> {
    template <void (*Handler)(A...)>
    static void call(A... a) {
        support::guarded("shell", [&] { Handler(a...); });
    }
};
#define VANTLE_GUARDED(fn, ...) \
    G_CALLBACK((&::vantle::shell::SignalGuard<decltype(&fn)>::template call<&fn __VA_OPT__(, ) __VA_ARGS__>))

}  // namespace vantle::shell

// Thread affinity, checked where it matters: a function that must run on one thread says so
// in one line, and builds with the checks on (all but the release app) stop at a call from
// any other thread, naming the function, the thread it needs and the thread it got.
#pragma once

#include <atomic>
#include <thread>

namespace vantle::runtime {

// Remembers one thread. Bound to none until bind_to_current(); a check on an unbound
// checker fails too, so a missed binding shows at the first check.
class ThreadChecker {
public:
    void bind_to_current() noexcept { id_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    // Back to no thread (a test that played the main thread hands the part back).
    void unbind() noexcept { id_.store(std::thread::id(), std::memory_order_relaxed); }
    bool on_bound_thread() const noexcept {
        return id_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    std::atomic<std::thread::id> id_{};
};

// The GTK main thread: the shell binds it at start-up, before the first GTK call.
ThreadChecker& main_thread();

// Reports the wrong thread on standard error and aborts.
[[noreturn]] void wrong_thread(const char* expected, const char* function, const char* file, int line);

}  // namespace vantle::runtime

#if VANTLE_THREAD_CHECKS
#define VANTLE_THREAD_CHECK(holds, expected) \
    ((holds) ? void(0) : ::vantle::runtime::wrong_thread(expected, __func__, __FILE__, __LINE__))
#else
#define VANTLE_THREAD_CHECK(holds, expected) static_cast<void>(0)
#endif

#define VANTLE_ASSERT_ON_THREAD(checker, expected) VANTLE_THREAD_CHECK((checker).on_bound_thread(), expected)
#define VANTLE_ASSERT_MAIN_THREAD() \
    VANTLE_THREAD_CHECK(::vantle::runtime::main_thread().on_bound_thread(), "the GTK main thread")
// For work that blocks: the main thread must never wait on it.
#define VANTLE_ASSERT_NOT_MAIN_THREAD()                                              \
    VANTLE_THREAD_CHECK(::vantle::runtime::main_thread().on_bound_thread() == false, \
                        "a thread other than the GTK main thread")

// Work handed to the GTK main thread from any thread, run strictly in the order posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace vantle::shell {

class MainQueue {
public:
    // Callable from any thread.
    void post(std::function<void()> fn);

private:
    static int drain(void* self);

    std::mutex mu_;
    std::deque<std::function<void()>> queue_;
    bool scheduled_ = false;
};

}  // namespace vantle::shell

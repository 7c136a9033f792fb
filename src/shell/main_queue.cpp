#include "shell/main_queue.hpp"

#include <glib.h>

#include "runtime/thread_check.hpp"
#include "support/guard.hpp"

namespace vantle::shell {

void MainQueue::post(std::function<void()> fn) {
    bool schedule = false;
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(fn));
        if (!scheduled_) scheduled_ = schedule = true;
    }
    // One idle source drains everything queued so far, so the order of posts is kept even
    // when several threads post at once.
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* self = static_cast<MainQueue*>(self_ptr);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->mu_);
        batch.swap(self->queue_);
        self->scheduled_ = false;
    }
    for (auto& fn : batch) support::guarded("main", fn);
    return G_SOURCE_REMOVE;
}

}  // namespace vantle::shell

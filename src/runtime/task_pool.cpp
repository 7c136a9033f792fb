#include "runtime/task_pool.hpp"

#include <pthread.h>

#include <chrono>

#include "support/guard.hpp"

namespace vantle::runtime {

namespace {
void name_thread(const std::string& name) {
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}
}  // namespace

TaskPool::TaskPool(std::string name, std::size_t min_threads, std::size_t max_threads)
    : name_(std::move(name)), min_threads_(min_threads), max_threads_(std::max(min_threads, max_threads)) {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < min_threads_; ++i) start_thread(false);
}

TaskPool::~TaskPool() {
    std::map<std::thread::id, std::thread> extra;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        extra.swap(extra_);
    }
    cv_.notify_all();
    for (auto& t : joinable_)
        if (t.joinable()) t.join();
    for (auto& [id, t] : extra) t.join();
}

void TaskPool::start_thread(bool extra) {
    std::thread t([this, extra] { worker_loop(extra); });
    ++threads_;
    if (extra) extra_.emplace(t.get_id(), std::move(t));
    else joinable_.push_back(std::move(t));
}

void TaskPool::spawn(Task task) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(mu_);
        // A thread that cannot be started throws before the task is queued, so a caller
        // that catches it knows the task will not run.
        if (idle_ <= queue_.size() && threads_ < max_threads_) start_thread(true);
        queue_.push_back(std::move(task));
        for (auto id : ended_) {
            auto it = extra_.find(id);
            ended.push_back(std::move(it->second));
            extra_.erase(it);
        }
        ended_.clear();
    }
    cv_.notify_one();
    // They have let go of the lock for good, so these joins return at once.
    for (auto& t : ended) t.join();
}

std::size_t TaskPool::thread_count() const {
    std::lock_guard lock(mu_);
    return threads_;
}

void TaskPool::worker_loop(bool extra) {
    name_thread(name_);
    std::unique_lock lock(mu_);
    for (;;) {
        ++idle_;
        bool got =
            extra ? cv_.wait_for(lock, std::chrono::seconds(30), [&] { return stopping_ || !queue_.empty(); })
                  : (cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); }), true);
        --idle_;
        if (stopping_ || (!got && queue_.empty())) break;
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        // Work that answers a call catches for itself; this keeps the thread whatever else throws.
        support::guarded(name_, task);
        task = nullptr;  // what the task holds goes before the lock is taken again
        lock.lock();
    }
    --threads_;
    if (extra) ended_.push_back(std::this_thread::get_id());
}

SyncLane::SyncLane(std::string name) {
    thread_ = std::thread([this, name] {
        checker_.bind_to_current();
        name_thread(name);
        std::unique_lock lock(mu_);
        for (;;) {
            cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) break;
            Task task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            support::guarded(name, task);
            task = nullptr;
            lock.lock();
        }
    });
}

SyncLane::~SyncLane() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SyncLane::post(Task task) {
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(task));
    }
    cv_.notify_one();
}

TaskPool& tasks() {
    static TaskPool* pool = [] {
        std::size_t n = std::max(4u, std::thread::hardware_concurrency());
        return new TaskPool("vantle-task", n, n * 4);
    }();
    return *pool;
}

TaskPool& blocking() {
    static TaskPool* pool = new TaskPool("vantle-block", 1, 128);
    return *pool;
}

SyncLane& sync_lane() {
    static SyncLane* lane = new SyncLane("vantle-sync");
    return *lane;
}

}  // namespace vantle::runtime

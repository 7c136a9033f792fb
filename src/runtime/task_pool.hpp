// Worker threads for the native side: the task pool runs asynchronous commands, the
// blocking pool grows for long blocking work, and the sync lane runs the synchronous
// commands one after another, in the order they arrived.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/thread_check.hpp"

namespace vantle::runtime {

using Task = std::function<void()>;

class TaskPool {
public:
    // min_threads start at once; the pool adds threads up to max_threads while every
    // thread is busy, and an idle extra thread ends after a while.
    TaskPool(std::string name, std::size_t min_threads, std::size_t max_threads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // Throws std::system_error, without queueing the task, when it needs a thread that
    // cannot be started.
    void spawn(Task task);

    // Runs f on the pool and waits for its value on the calling thread.
    template <class F>
    auto run(F&& f) -> decltype(f()) {
        using R = decltype(f());
        std::packaged_task<R()> pt(std::forward<F>(f));
        auto fut = pt.get_future();
        spawn([&pt] { pt(); });
        return fut.get();
    }

    std::size_t thread_count() const;

private:
    void worker_loop(bool extra);
    void start_thread(bool extra);

    std::string name_;
    std::size_t min_threads_;
    std::size_t max_threads_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Task> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> joinable_;
    // The extra threads by id; those that ended wait in ended_ to be joined by the next
    // spawn or the destructor.
    std::map<std::thread::id, std::thread> extra_;
    std::vector<std::thread::id> ended_;
};

// One thread, first in first out.
class SyncLane {
public:
    explicit SyncLane(std::string name);
    ~SyncLane();
    SyncLane(const SyncLane&) = delete;
    SyncLane& operator=(const SyncLane&) = delete;

    void post(Task task);
    // Bound to the lane's thread before its first task.
    const ThreadChecker& checker() const { return checker_; }

private:
    ThreadChecker checker_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// The process-wide pools, created on first use.
TaskPool& tasks();
TaskPool& blocking();
SyncLane& sync_lane();

}  // namespace vantle::runtime

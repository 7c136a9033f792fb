// A read-write lock that prefers writers: once a writer waits, new readers wait behind it,
// so a stream of readers can never starve the writer. (glibc's shared_mutex prefers readers.)
#pragma once

#include <condition_variable>
#include <mutex>

namespace vantle::runtime {

class WriterPreferringLock {
public:
    void lock_shared() {
        std::unique_lock lock(mu_);
        ++readers_waiting_;
        readers_cv_.wait(lock, [&] { return !writer_active_ && writers_waiting_ == 0; });
        --readers_waiting_;
        ++readers_;
    }
    void unlock_shared() {
        std::unique_lock lock(mu_);
        if (--readers_ == 0 && writers_waiting_ > 0) writers_cv_.notify_one();
    }
    void lock() {
        std::unique_lock lock(mu_);
        ++writers_waiting_;
        writers_cv_.wait(lock, [&] { return !writer_active_ && readers_ == 0; });
        --writers_waiting_;
        writer_active_ = true;
    }
    void unlock() {
        std::unique_lock lock(mu_);
        writer_active_ = false;
        if (writers_waiting_ > 0) writers_cv_.notify_one();
        else readers_cv_.notify_all();
    }
    // For tests: how many writers are waiting right now, how many readers, and how many
    // readers hold the lock.
    int writers_waiting() {
        std::unique_lock lock(mu_);
        return writers_waiting_;
    }
    int readers_waiting() {
        std::unique_lock lock(mu_);
        return readers_waiting_;
    }
    int readers() {
        std::unique_lock lock(mu_);
        return readers_;
    }

private:
    std::mutex mu_;
    std::condition_variable readers_cv_;
    std::condition_variable writers_cv_;
    int readers_ = 0;
    int readers_waiting_ = 0;
    int writers_waiting_ = 0;
    bool writer_active_ = false;
};

}  // namespace vantle::runtime

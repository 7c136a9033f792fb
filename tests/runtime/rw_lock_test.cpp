#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <shared_mutex>
#include <thread>

#include "runtime/rw_lock.hpp"

namespace vantle::runtime {
namespace {

// A waiting writer holds back readers that arrive after it, so it cannot be starved.
TEST(WriterPreferringLock, WaitingWriterBlocksNewReaders) {
    WriterPreferringLock lock;
    lock.lock_shared();  // a running reader
    std::atomic<bool> wrote{false}, late_read{false};
    std::thread writer([&] {
        std::unique_lock w(lock);
        wrote = true;
    });
    while (lock.writers_waiting() == 0) std::this_thread::yield();
    std::thread reader([&] {
        std::shared_lock r(lock);
        late_read = true;
        EXPECT_TRUE(wrote.load());  // the writer went first
    });
    // Once the reader waits (or, were it let in, has read), the check means something.
    while (lock.readers_waiting() == 0 && !late_read) std::this_thread::yield();
    EXPECT_FALSE(late_read.load());
    lock.unlock_shared();
    writer.join();
    reader.join();
    EXPECT_TRUE(late_read.load());
}

}  // namespace
}  // namespace vantle::runtime

// The SQL bridge's registry of open databases: connection string ("sqlite:" plus a bare
// file name) to pool, behind a writer-preferring read-write lock. Native commands hold the
// read lock while they work; loading or closing a database takes the write lock, so it
// waits for running commands, and commands that start meanwhile wait for it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "runtime/rw_lock.hpp"
#include "support/result.hpp"

namespace vantle::db {

// The file name of a connection string; refuses anything but "sqlite:" and a bare file
// name (no "/", "\\", "..", NUL), so a caller can never reach a file outside the folder.
Result<std::string> file_name_of(std::string_view url);

class Registry {
public:
    // Holds the registry's read lock until dropped.
    class ReadGuard {
    public:
        explicit ReadGuard(runtime::WriterPreferringLock& lock) : lock_(&lock) { lock_->lock_shared(); }
        ~ReadGuard() {
            if (lock_) lock_->unlock_shared();
        }
        ReadGuard(ReadGuard&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
        ReadGuard& operator=(ReadGuard&&) = delete;
        ReadGuard(const ReadGuard&) = delete;

    private:
        runtime::WriterPreferringLock* lock_;
    };

    // Waits while a load or close waits for the lock or holds it. Taking it twice on one
    // thread can deadlock behind a waiting load.
    ReadGuard read() { return ReadGuard(lock_); }
    // The pool under url while the guard is held; nullptr when none is registered.
    std::shared_ptr<Pool> find(const ReadGuard&, std::string_view url) const;
    // The same, taking the read lock just for the lookup.
    std::shared_ptr<Pool> find(std::string_view url);

    // Opens (or creates) the file in folder and registers it under url. A database that
    // is already registered keeps its pool and gets a fresh page connection.
    Result<void> load(std::string_view url, const std::filesystem::path& folder);
    // Unregisters url; its connections close once the last borrower lets go.
    bool close(std::string_view url);

    // For tests: loads or closes waiting for the lock, readers waiting behind them, and the
    // readers holding it.
    int writers_waiting() { return lock_.writers_waiting(); }
    int readers_waiting() { return lock_.readers_waiting(); }
    int readers() { return lock_.readers(); }

private:
    runtime::WriterPreferringLock lock_;
    std::map<std::string, std::shared_ptr<Pool>, std::less<>> pools_;
};

}  // namespace vantle::db

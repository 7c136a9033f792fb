// An unnamed file in memory (memfd) that a large answer goes into on its way to the web
// process. It is filled through write(), so the kernel fills its pages instead of this
// process faulting each of them in; once sealed, nobody can change it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vantle::support {

class MemoryFile {
public:
    MemoryFile() = default;
    ~MemoryFile();
    MemoryFile(MemoryFile&& other) noexcept;
    MemoryFile& operator=(MemoryFile&& other) noexcept;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    static Result<MemoryFile> create();

    bool is_open() const { return fd_ >= 0; }
    std::size_t size() const { return size_; }

    Result<void> append(std::string_view bytes);
    // Seals the file against any change, rewinds it and hands over its descriptor, which the
    // caller then owns.
    Result<int> seal();
    // Everything written so far.
    Result<std::string> read_all() const;

private:
    explicit MemoryFile(int fd) : fd_(fd) {}

    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace vantle::support

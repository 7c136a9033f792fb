// The front end's build output, compiled into the executable; nothing is read from disk.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vantle::shell {

struct EmbeddedFile {
    std::string_view path;  // absolute, "/index.html"
    std::string_view mime;
    const unsigned char* data;
    std::size_t size;

    std::string_view bytes() const { return {reinterpret_cast<const char*>(data), size}; }
};

// Sorted by path.
std::span<const EmbeddedFile> embedded_files();

// Exact path lookup; nullptr when there is no such file.
const EmbeddedFile* find_embedded_file(std::string_view path);

}  // namespace vantle::shell

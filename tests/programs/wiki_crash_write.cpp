// Saves a page of the given size under a file-size limit below it, so the save dies in the
// middle of writing (SIGXFSZ), as a crash would. Usage: wiki_crash_write ROOT REL SIZE LIMIT
#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "wiki/folder.hpp"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    rlim_t limit = std::stoull(argv[4]);
    rlimit fsize{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &fsize);
    std::string content(std::stoull(argv[3]), 'n');
    auto r = vantle::wiki::write_file(argv[1], argv[2], content, false);
    std::puts(r.ok() ? "saved" : r.error().message.c_str());
    return 0;
}

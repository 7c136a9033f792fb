// The physical limit readFile is measured against: reads a whole file into a freshly
// allocated buffer of its size (page faults included, as for the page's new array) and
// prints the milliseconds that took. Usage: fresh_read FILE
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 1;
    size_t size = size_t(st.st_size), got = 0;
    auto* buf = static_cast<unsigned char*>(std::malloc(size));
    if (!buf) return 1;
    while (got < size) {
        ssize_t n = read(fd, buf + got, size - got);
        if (n <= 0) return 1;
        got += size_t(n);
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    // Touch the result so the read cannot be left out.
    unsigned sum = 0;
    for (size_t i = 0; i < size; i += 4096) sum += buf[i];
    std::printf("%.3f %u\n", double(t1.tv_sec - t0.tv_sec) * 1e3 + double(t1.tv_nsec - t0.tv_nsec) / 1e6,
                sum);
    std::free(buf);
    close(fd);
    return 0;
}

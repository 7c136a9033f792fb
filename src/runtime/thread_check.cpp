/*
 * Keeps the one main-thread checker for the process, and ends the process with a one-line report
 * when a thread check fails.
 */
#include "runtime/thread_check.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

namespace vantle::runtime {

ThreadChecker& main_thread() {
    static ThreadChecker checker;
    return checker;
}

void wrong_thread(const char* expected, const char* function, const char* file, int line) {
    // Linux thread names take at most 16 bytes, terminator included.
    char name[16] = "?";
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::fprintf(stderr, "[thread] %s must run on %s, but ran on thread \"%s\" (%s:%d)\n", function, expected,
                 name, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vantle::runtime

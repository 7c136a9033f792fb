/*
 * Turns an exception of any type into text and logs it, for the catch-all handlers of the guards.
 */
#include "support/guard.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace vantle::support {

std::string current_exception_text() {
    try {
        // Rethrowing is how the type is recovered inside a catch-all; with no exception in flight,
        // this would call std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void report_exception(std::string_view where, std::string_view text) noexcept {
    std::fprintf(stderr, "[%.*s] exception caught: %.*s\n", int(where.size()), where.data(), int(text.size()),
                 text.data());
}

}  // namespace vantle::support

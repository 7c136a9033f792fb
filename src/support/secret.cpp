/*
 * Fills strings with kernel random bytes and compares equally long secrets without stopping at a
 * mismatch.
 */
#include "support/secret.hpp"

#include <sys/random.h>

#include <cerrno>

namespace vantle::support {

Result<std::string> random_bytes(std::size_t n) {
    std::string out(n, '\0');
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
    // for the remainder.
    while (done < n) {
        ssize_t got = ::getrandom(out.data() + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return make_error(system_text(errno));
        }
        done += std::size_t(got);
    }
    return out;
}

bool secrets_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // A bit that differs once stays set in diff.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    // Keeps the compiler from turning the loop into an early-exit comparison.
    volatile unsigned char result = diff;
    return result == 0;
}

}  // namespace vantle::support

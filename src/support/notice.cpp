/*
 * Builds line and newline in one string, so a single fwrite carries both.
 */
#include "support/notice.hpp"

#include <cstdio>
#include <string>

namespace vantle::support {

void notice(std::string_view line) {
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace vantle::support

// Error texts in case tables: an expected text that ends in "…" gives only the start (the
// rest is the HTTP library's or the system's own wording).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace vantle::transcribe::testing {

inline ::testing::AssertionResult message_matches(const std::string& got, std::string want) {
    const std::string ellipsis = "…";
    bool prefix = want.size() >= ellipsis.size() &&
                  want.compare(want.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    if (prefix) want.resize(want.size() - ellipsis.size());
    if (prefix ? got.rfind(want, 0) == 0 : got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got \"" << got << "\", expected "
                                         << (prefix ? "a text starting " : "") << "\"" << want << "\"";
}

}  // namespace vantle::transcribe::testing

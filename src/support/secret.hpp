// Secrets: bytes from the operating system's random source, and a comparison whose time
// does not depend on where two equally long texts first differ.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vantle::support {

// n bytes from getrandom(2); the error is the system's text.
Result<std::string> random_bytes(std::size_t n);

// True when both texts have the same length and the same bytes.
bool secrets_equal(std::string_view a, std::string_view b);

}  // namespace vantle::support

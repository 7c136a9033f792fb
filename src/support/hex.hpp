// Lower-case hexadecimal text of bytes (tokens, task keys).
#pragma once

#include <string>
#include <string_view>

namespace vantle::support {

// Two lower-case hex digits per byte, in byte order.
std::string to_hex(std::string_view bytes);

}  // namespace vantle::support

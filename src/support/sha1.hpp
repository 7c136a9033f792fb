// SHA-1 digests, for cache keys and file names derived from text (never for security).
#pragma once

#include <string>
#include <string_view>

namespace vantle::support {

// The 40 lower-case hex digits of the SHA-1 of the bytes.
std::string sha1_hex(std::string_view bytes);

}  // namespace vantle::support

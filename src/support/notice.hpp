// Diagnostics: one line on standard error, written in one piece so that lines of threads
// that report at the same time never interleave.
#pragma once

#include <string_view>

namespace vantle::support {

void notice(std::string_view line);

}  // namespace vantle::support

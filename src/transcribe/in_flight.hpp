// The task keys of transcriptions under way, so one file or episode is never transcribed
// twice at once. Owned by the shell as managed state for the life of the process.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace vantle::transcribe {

struct TranscribeInFlight {
    std::mutex mutex;
    std::set<std::string> keys;
};

}  // namespace vantle::transcribe

// Reads a 16-bit PCM WAVE file through to its last sample, so a damaged conversion is
// caught before it is uploaded. Streams: memory stays small for hours of audio.
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/result.hpp"

namespace vantle::transcribe {

struct WavSummary {
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint64_t samples = 0;  // over all channels
};

// Fails with "读 wav 失败: {}" when the file cannot be opened or is not a PCM WAVE file,
// and with "解码 wav PCM 失败: {}" when its samples are not 16-bit or are cut short.
Result<WavSummary> check_wav(const std::filesystem::path& path);

}  // namespace vantle::transcribe

// Audio for the speech service, converted from any media file by ffmpeg: a 16 kHz mono
// 16-bit PCM WAVE file and, when it converts, a much smaller mono AAC file in M4A. Each is
// written under a temporary name and renamed when complete, so a failed or interrupted
// conversion never leaves a file that a later run would take as finished.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace vantle::transcribe {

inline constexpr std::string_view kWavName = "audio_16k_mono.wav";
inline constexpr std::string_view kM4aName = "audio.m4a";

struct Converter {
    std::filesystem::path program = "/usr/bin/ffmpeg";
    // Hours of audio convert in seconds; a converter stuck far beyond that is ended.
    std::chrono::milliseconds time_limit{std::chrono::hours(1)};
};

struct ExtractedAudio {
    std::filesystem::path m4a;  // may not exist: its conversion is allowed to fail
    std::filesystem::path wav;
};

// The output options of the two conversions.
std::vector<std::string> wav_format();
std::vector<std::string> m4a_format();

// Runs the converter on input (first audio stream only) into output. Fails with
// "调用 afconvert 失败: {}" when it cannot be started and with
// "afconvert 抽音频失败（该文件可能无音轨）: {}" (its trimmed standard error) when it fails.
// Nothing is left at output or its temporary name on failure.
Result<void> run_converter(const Converter& converter, const std::vector<std::string>& format,
                           const std::filesystem::path& input, const std::filesystem::path& output);

// Converts media into the WAV (unless it exists) and the M4A (unless it exists; a failure
// is ignored) inside dir, then reads the WAV through. Runs on the blocking pool.
Result<ExtractedAudio> extract_audio(const Converter& converter, const std::filesystem::path& media,
                                     const std::filesystem::path& dir);

}  // namespace vantle::transcribe

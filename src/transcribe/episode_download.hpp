// A podcast episode's audio, downloaded once into its task folder as "audio.{ext}": it is
// the book's media file from then on, so it is streamed to a temporary name and appears
// only when complete, and a page, an empty error answer or a body without end never
// becomes it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "transcribe/speech_client.hpp"

namespace vantle::transcribe {

struct DownloadLimits {
    // Far above any episode (hours of audio at a high bit rate), well below a full disk.
    std::uint64_t max_bytes = std::uint64_t(2) << 30;
    // The whole download, on top of the client's connect and stall time-outs.
    std::chrono::milliseconds total_time{std::chrono::minutes(30)};
};

struct DownloadedAudio {
    std::filesystem::path path;
    // The address the speech service is given: the final one after redirects, or the one
    // passed in when the file was already there.
    std::string transcribe_url;
};

// The file extension of an audio address: the text after the last "." of the address up
// to its first "?", when that is shorter than 6 ASCII letters or digits (possibly empty);
// "audio" otherwise.
std::string audio_extension(std::string_view audio_url);

// Reuses a non-empty "audio.{ext}" in dir, or downloads audio_url with the client into it.
Result<DownloadedAudio> download_audio(const SpeechClient& client, std::string_view audio_url,
                                       const std::filesystem::path& dir, const DownloadLimits& limits);

}  // namespace vantle::transcribe

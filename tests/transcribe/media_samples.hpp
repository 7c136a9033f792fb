// Small media files made by ffmpeg's test sources: a tone, a video with a tone, a video
// without any audio, and a tone without speech.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace vantle::transcribe::testing {

enum class Sample { Tone, VideoWithTone, SilentVideo };

inline void make_sample(const std::filesystem::path& out, Sample kind, double seconds = 1.0) {
    std::string d = std::to_string(seconds);
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    auto add = [&](std::initializer_list<std::string> more) { argv.insert(argv.end(), more); };
    switch (kind) {
        case Sample::Tone:
            add({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + d});
            break;
        case Sample::VideoWithTone:
            add({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=" + d, "-f", "lavfi", "-i",
                 "sine=frequency=440:duration=" + d, "-shortest", "-pix_fmt", "yuv420p"});
            break;
        case Sample::SilentVideo:
            add({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=" + d, "-an", "-pix_fmt",
                 "yuv420p"});
            break;
    }
    argv.push_back(out.native());
    auto r = process::run(argv);
    ASSERT_TRUE(r.ok() && r->success()) << (r.ok() ? r->err : r.error().message);
}

}  // namespace vantle::transcribe::testing

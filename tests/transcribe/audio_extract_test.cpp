// Audio extraction through the real ffmpeg, on files made by its test sources, and the
// WAVE check on hand-made files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "fakes/temp_dir.hpp"
#include "media_samples.hpp"
#include "transcribe/audio_extract.hpp"
#include "transcribe/wav_check.hpp"

namespace vantle::transcribe {
namespace {

namespace fs = std::filesystem;
using testing::make_sample;
using testing::Sample;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().native());
    std::sort(out.begin(), out.end());
    return out;
}

// A stand-in converter: a shell script that ends like a conversion cut off half-way, or
// hands the call to ffmpeg unless it is the M4A conversion.
Converter script(const fs::path& dir, const std::string& body) {
    fs::path p = dir / "converter.sh";
    std::ofstream(p) << "#!/bin/sh\nfor last; do :; done\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return Converter{p};
}

TEST(ExtractAudio, ConvertsAVideoToA16kMonoWavAndAnM4a) {
    fakes::TempDir dir;
    make_sample(dir / "talk.mp4", Sample::VideoWithTone, 2.0);
    fs::create_directory(dir / "task");
    auto audio = extract_audio(Converter{}, dir / "talk.mp4", dir / "task");
    ASSERT_TRUE(audio.ok()) << audio.error().message;
    EXPECT_EQ(audio->wav, dir / "task" / "audio_16k_mono.wav");
    EXPECT_EQ(audio->m4a, dir / "task" / "audio.m4a");
    EXPECT_EQ(names_in(dir / "task"), (std::vector<std::string>{"audio.m4a", "audio_16k_mono.wav"}));

    auto wav = check_wav(audio->wav);
    ASSERT_TRUE(wav.ok()) << wav.error().message;
    EXPECT_EQ(wav->channels, 1);
    EXPECT_EQ(wav->sample_rate, 16000u);
    EXPECT_NEAR(double(wav->samples), 32000.0, 400.0);
    EXPECT_EQ(fs::file_size(audio->wav), 44 + wav->samples * 2);  // the plain header, no metadata

    std::ifstream m4a(audio->m4a, std::ios::binary);
    std::string head(12, '\0');
    m4a.read(head.data(), 12);
    EXPECT_EQ(head.substr(4, 8), "ftypM4A ");
}

TEST(ExtractAudio, FailedOrDamagedConversionsLeaveNothingBehind) {
    fakes::TempDir dir;
    make_sample(dir / "silent.mp4", Sample::SilentVideo);
    make_sample(dir / "talk.mp3", Sample::Tone);
    struct Case {
        const char* what;
        std::string input;
        std::string converter;  // a script body; empty for ffmpeg itself
        std::string expected;
    } cases[] = {
        {"no audio track", "silent.mp4", "",
         "afconvert 抽音频失败（该文件可能无音轨）: Stream map '0:a:0' matches no streams.\n"
         "To ignore this, add a trailing '?' to the map."},
        {"cut off half-way", "talk.mp3", "printf 'RIFF' > \"$last\"\necho '  cut off  ' >&2\nexit 1",
         "afconvert 抽音频失败（该文件可能无音轨）: cut off"},
        // Deleted too: a WAV that cannot be read would fail every later run the same way.
        {"unreadable output", "talk.mp3", "printf 'not a wave file' > \"$last\"",
         "读 wav 失败: no RIFF/WAVE header"},
    };
    for (const auto& c : cases) {
        fs::create_directory(dir / "task");
        auto converter = c.converter.empty() ? Converter{} : script(dir.path(), c.converter);
        auto audio = extract_audio(converter, dir / c.input, dir / "task");
        ASSERT_FALSE(audio.ok()) << c.what;
        EXPECT_EQ(audio.error().message, c.expected) << c.what;
        EXPECT_TRUE(names_in(dir / "task").empty()) << c.what;
    }
    // So the next run converts afresh.
    EXPECT_TRUE(extract_audio(Converter{}, dir / "talk.mp3", dir / "task").ok());
}

TEST(ExtractAudio, AFailedM4aConversionKeepsOnlyTheWav) {
    fakes::TempDir dir;
    make_sample(dir / "talk.mp3", Sample::Tone);
    fs::create_directory(dir / "task");
    auto no_m4a = script(
        dir.path(), "case \"$*\" in *ipod*) printf partial > \"$last\"; exit 1;; esac\nexec ffmpeg \"$@\"");
    auto audio = extract_audio(no_m4a, dir / "talk.mp3", dir / "task");
    ASSERT_TRUE(audio.ok()) << audio.error().message;
    EXPECT_EQ(names_in(dir / "task"), (std::vector<std::string>{"audio_16k_mono.wav"}));
}

TEST(ExtractAudio, ReusesAnExistingWavAndReportsAMissingFileOrConverter) {
    fakes::TempDir dir;
    make_sample(dir / "talk.mp3", Sample::Tone);
    fs::create_directory(dir / "task");
    ASSERT_TRUE(extract_audio(Converter{}, dir / "talk.mp3", dir / "task").ok());
    fs::remove(dir / "task" / "audio.m4a");
    // Only the M4A is made again: this converter would fail any WAV conversion.
    auto m4a_only = script(dir.path(), "case \"$*\" in *pcm_s16le*) exit 1;; esac\nexec ffmpeg \"$@\"");
    EXPECT_TRUE(extract_audio(m4a_only, dir / "talk.mp3", dir / "task").ok());
    EXPECT_TRUE(fs::exists(dir / "task" / "audio.m4a"));

    auto gone = extract_audio(Converter{}, dir / "gone.mp3", dir / "task");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().message, "找不到媒体文件: " + (dir / "gone.mp3").native());

    fs::remove_all(dir / "task");
    fs::create_directory(dir / "task");
    auto missing = extract_audio(Converter{dir / "no-such-converter"}, dir / "talk.mp3", dir / "task");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "调用 afconvert 失败: No such file or directory");
}

// ---- the WAVE check ------------------------------------------------------------------

std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

std::string chunk(const std::string& id, const std::string& body, std::uint32_t declared = UINT32_MAX) {
    std::string s = id + le(declared == UINT32_MAX ? std::uint32_t(body.size()) : declared, 4) + body;
    if (body.size() % 2) s += '\0';
    return s;
}

std::string fmt(std::uint16_t tag, std::uint16_t bits) {
    return chunk("fmt ", le(tag, 2) + le(1, 2) + le(16000, 4) + le(32000, 4) + le(2, 2) + le(bits, 2));
}

std::string wave(const std::string& chunks) {
    return "RIFF" + le(std::uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

TEST(CheckWav, ReadsPastOtherChunksAndTellsOpenFromDecodeFailures) {
    fakes::TempDir dir;
    const std::string samples(200, '\x01');
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;  // a sample count, or the error
    } cases[] = {
        {"plain", wave(fmt(1, 16) + chunk("data", samples)), "100"},
        {"metadata and odd-sized chunks first",
         wave(chunk("LIST", "INFOISFT\x05\0\0\0Lavf\0") + chunk("junk", "abc") + fmt(1, 16) +
              chunk("data", samples)),
         "100"},
        {"not RIFF", "hello world, this is text", "读 wav 失败: no RIFF/WAVE header"},
        {"no data", wave(fmt(1, 16)), "读 wav 失败: no data chunk"},
        {"data before fmt", wave(chunk("data", samples) + fmt(1, 16)),
         "读 wav 失败: data chunk before fmt chunk"},
        {"float samples", wave(fmt(3, 32) + chunk("data", samples)), "读 wav 失败: not PCM (format 3)"},
        {"24-bit samples", wave(fmt(1, 24) + chunk("data", samples)),
         "解码 wav PCM 失败: samples are 24-bit, not 16-bit"},
        {"cut short", wave(fmt(1, 16) + chunk("data", samples, 400)).substr(0, 44 + 150),
         "解码 wav PCM 失败: unexpected end of file"},
        {"extensible, sub-format PCM",
         wave(chunk("fmt ", le(0xFFFE, 2) + le(1, 2) + le(16000, 4) + le(32000, 4) + le(2, 2) + le(16, 2) +
                                le(22, 2) + le(16, 2) + le(4, 4) + le(1, 2) + std::string(14, '\x07')) +
              chunk("data", samples)),
         "100"},
        // Read through, not allocated: a size the file does not back is a short chunk.
        {"fmt chunk claiming 4 GiB", wave(chunk("fmt ", fmt(1, 16).substr(8), 0xFFFFFFF0)),
         "读 wav 失败: fmt chunk cut short"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "a.wav", std::ios::binary) << c.bytes;
        auto r = check_wav(dir / "a.wav");
        EXPECT_EQ(r.ok() ? std::to_string(r->samples) : r.error().message, c.expected) << c.what;
    }
    auto missing = check_wav(dir / "gone.wav");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "读 wav 失败: No such file or directory");
}

}  // namespace
}  // namespace vantle::transcribe

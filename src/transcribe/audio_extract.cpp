/*
 * Runs the converter program once per missing output and checks the WAV before handing both paths
 * back. extract_audio decides which conversions are still needed, and run_converter performs each
 * as a child process that writes beside the target and is then renamed onto it. A WAV failure ends
 * the call, while an M4A failure does not. File existence is the only state carried between calls,
 * so a call that finds both files goes straight to the check.
 */
#include "transcribe/audio_extract.hpp"

#include <system_error>

#include "support/process.hpp"
#include "support/utf8.hpp"
#include "transcribe/media_file.hpp"
#include "transcribe/wav_check.hpp"

namespace vantle::transcribe {

namespace {

// A path whose status cannot be read counts as absent, as this overload returns false instead of
// throwing.
bool present(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

void remove_quietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

}  // namespace

std::vector<std::string> wav_format() {
    // Bit-exact output without metadata gives the plain 44-byte header.
    return {"-ar",      "16000",     "-c:a", "pcm_s16le", "-map_metadata", "-1", "-fflags", "+bitexact",
            "-flags:a", "+bitexact", "-f",   "wav"};
}

std::vector<std::string> m4a_format() { return {"-c:a", "aac", "-f", "ipod"}; }

Result<void> run_converter(const Converter& converter, const std::vector<std::string>& format,
                           const std::filesystem::path& input, const std::filesystem::path& output) {
    auto partial = output;
    // Appended without a separator: "audio.m4a" becomes "audio.m4a.part" in the same directory, so
    // the rename stays within one file system. The ending no longer tells ffmpeg the container,
    // which is why both formats name it with -f.
    partial += ".part";
    // -nostdin: never wait on the terminal; -map 0:a:0: the first audio stream, and a
    // failure when there is none.
    std::vector<std::string> argv = {converter.program.native(),
                                     "-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-i",
                                     input.native(),
                                     "-vn",
                                     "-map",
                                     "0:a:0",
                                     "-ac",
                                     "1"};
    // ffmpeg applies options to the next file named, so these must come after the input and before
    // the output path.
    argv.insert(argv.end(), format.begin(), format.end());
    argv.push_back(partial.native());

    process::Options options;
    options.time_limit = converter.time_limit;
    auto outcome = process::run(argv, options);
    if (!outcome.ok()) {
        remove_quietly(partial);
        return make_error("调用 afconvert 失败: " + outcome.error().message);
    }
    if (!outcome->success()) {
        remove_quietly(partial);
        std::string err = utf8::decode_lossy(outcome->err);
        return make_error("afconvert 抽音频失败（该文件可能无音轨）: " + std::string(utf8::trim(err)));
    }
    std::error_code ec;
    std::filesystem::rename(partial, output, ec);
    if (ec) {
        remove_quietly(partial);
        return make_error("调用 afconvert 失败: " + ec.message());
    }
    return {};
}

Result<ExtractedAudio> extract_audio(const Converter& converter, const std::filesystem::path& media,
                                     const std::filesystem::path& dir) {
    if (!present(media)) return make_error("找不到媒体文件: " + path_text(media));
    // The initialisers follow member order, M4A before WAV; swapped, they would still compile.
    ExtractedAudio audio{dir / std::string(kM4aName), dir / std::string(kWavName)};
    if (!present(audio.wav)) VANTLE_TRY_VOID(run_converter(converter, wav_format(), media, audio.wav));
    // Without the M4A the larger WAV is uploaded instead.
    if (!present(audio.m4a)) (void)run_converter(converter, m4a_format(), media, audio.m4a);
    // Also covers a WAV left by an earlier call, whose conversion was skipped above.
    auto wav = check_wav(audio.wav);
    if (!wav.ok()) {
        // A WAV that cannot be read would only fail every later run the same way.
        remove_quietly(audio.m4a);
        remove_quietly(audio.wav);
        return std::move(wav).error();
    }
    return audio;
}

}  // namespace vantle::transcribe

/*
 * Walks the chunks of a RIFF/WAVE file from the front and accepts it once the whole data chunk has
 * been read. The fmt chunk must come before data, other chunks are skipped, and nothing after data
 * is looked at. Sample bytes pass through a fixed buffer and are dropped, since only their
 * presence matters.
 */
#include "transcribe/wav_check.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace vantle::transcribe {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Built from single bytes, low one first, so the host's byte order does not matter: 0x80 0x3E
// gives 0x3E80, which is 16000.
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
    // Widened before the shift, as a top byte of 0x80 or more would not fit a signed int once
    // shifted by 24.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

Error open_error(const std::string& why) { return make_error("读 wav 失败: " + why); }
Error decode_error(const std::string& why) { return make_error("解码 wav PCM 失败: " + why); }

bool read_exact(std::FILE* f, unsigned char* buf, std::size_t n) { return std::fread(buf, 1, n, f) == n; }

// Skips a chunk body and its pad byte (chunks start on even offsets).
bool skip(std::FILE* f, std::uint32_t size) {
    // Computed in 64 bits so that the largest odd size does not wrap to 0 when the pad byte is
    // added. A size of 5 skips 6 bytes.
    long long n = (long long)size + (size & 1);
    // Seeking past the end of a file succeeds, so a cut-off chunk usually shows only when the next
    // chunk head cannot be read.
    return fseeko(f, off_t(n), SEEK_CUR) == 0;
}

}  // namespace

Result<WavSummary> check_wav(const std::filesystem::path& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return open_error(std::generic_category().message(errno));

    unsigned char riff[12];
    if (!read_exact(f.get(), riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return open_error("no RIFF/WAVE header");

    WavSummary summary;
    std::uint16_t bits = 0;
    bool have_format = false;
    for (;;) {
        unsigned char head[8];
        if (!read_exact(f.get(), head, sizeof head)) return open_error("no data chunk");
        const std::uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The plain fields take 16 bytes, the last being the bits per sample at offset 14.
            if (size < 16) return open_error("fmt chunk too short");
            // The fields end at byte 26; the rest is read through, not held, so a size the
            // file does not back costs no memory.
            std::array<unsigned char, 26> fmt{};
            std::array<unsigned char, 4096> rest;
            // A size of 40 keeps 26 bytes and reads 14 through; a size of 16 keeps 16 and leaves
            // the rest of the array zero.
            const std::size_t kept = size < fmt.size() ? size : fmt.size();
            if (!read_exact(f.get(), fmt.data(), kept)) return open_error("fmt chunk cut short");
            for (std::uint64_t left = size - kept; left > 0;) {
                std::size_t want = left < rest.size() ? std::size_t(left) : rest.size();
                if (!read_exact(f.get(), rest.data(), want)) return open_error("fmt chunk cut short");
                left -= want;
            }
            if (size & 1) std::fgetc(f.get());  // the pad byte
            std::uint16_t tag = le16(fmt.data());
            // With fewer than 26 bytes there is no sub-format to read, so the tag stays extensible
            // and is refused below.
            if (tag == kFormatExtensible && size >= 26)
                tag = le16(fmt.data() + 24);  // the sub-format's first field
            if (tag != kFormatPcm) return open_error("not PCM (format " + std::to_string(tag) + ")");
            summary.channels = le16(fmt.data() + 2);
            summary.sample_rate = le32(fmt.data() + 4);
            bits = le16(fmt.data() + 14);
            if (summary.channels == 0) return open_error("no channels");
            have_format = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!have_format) return open_error("data chunk before fmt chunk");
            if (bits != 16) return decode_error("samples are " + std::to_string(bits) + "-bit, not 16-bit");
            // Samples are 2 bytes each, so an odd size cannot be whole.
            if (size % 2 != 0) return decode_error("data chunk ends inside a sample");
            std::array<unsigned char, 64 * 1024> buf;
            std::uint64_t left = size;
            while (left > 0) {
                std::size_t want = left < buf.size() ? std::size_t(left) : buf.size();
                std::size_t got = std::fread(buf.data(), 1, want, f.get());
                if (got != want) return decode_error("unexpected end of file");
                left -= got;
            }
            // Counts every channel: 64000 bytes of stereo give 32000 samples, 16000 per channel.
            // An empty data chunk passes with 0.
            summary.samples = size / 2;
            return summary;
        } else if (!skip(f.get(), size)) {
            return open_error("chunk cut short");
        }
    }
}

}  // namespace vantle::transcribe

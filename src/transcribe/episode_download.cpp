/*
 * Fetches an audio address over HTTP into a file named after the address's extension, unless a
 * non-empty one is already there. download_audio judges the response head first (status, content
 * type, declared length), creates the file writer only then, and copies the body chunk by chunk
 * under a running byte count. Errors return early, before the commit that ends the copy.
 */
#include "transcribe/episode_download.hpp"

#include <cctype>
#include <charconv>
#include <system_error>

#include "support/atomic_file.hpp"
#include "support/utf8.hpp"

namespace vantle::transcribe {

namespace {

constexpr std::size_t kReadSize = std::size_t(1) << 20;

// A web page where audio was expected: a sign-in, paywall or error page that answers 200.
// Kept, it would be the book's media file for good.
bool is_web_page(const http::Head& head) {
    std::string value = http::find_header(head.headers, "Content-Type").value_or("");
    // Parameters are cut off at the first semicolon: "Text/HTML; charset=utf-8" becomes
    // "text/html". Without a semicolon the whole value is kept, and a missing header gives an
    // empty type, which passes as no web page.
    std::string type = utf8::ascii_lower(utf8::trim(std::string_view(value).substr(0, value.find(';'))));
    return type == "text/html" || type == "application/xhtml+xml";
}

Error too_large(std::uint64_t max) {
    return make_error("读取音频流失败: 音频超过 " + std::to_string(max) + " 字节上限");
}

}  // namespace

std::string audio_extension(std::string_view audio_url) {
    std::string_view head = audio_url.substr(0, audio_url.find('?'));
    auto dot = head.rfind('.');
    std::string_view tail = dot == std::string_view::npos ? head : head.substr(dot + 1);
    if (tail.size() >= 6) return "audio";
    // The tail becomes part of a file name, so punctuation rejects it: "x.fm/e" has the tail
    // "fm/e" and gives "audio", while "a/b.mp3?x=1.2" gives "mp3". The unsigned type matters, as
    // isalnum is undefined for negative values.
    for (unsigned char c : tail)
        if (c >= 0x80 || !std::isalnum(c)) return "audio";
    return std::string(tail);
}

Result<DownloadedAudio> download_audio(const SpeechClient& client, std::string_view audio_url,
                                       const std::filesystem::path& dir, const DownloadLimits& limits) {
    const auto path = dir / ("audio." + audio_extension(audio_url));
    std::error_code ec;
    // file_size reports failure as the largest possible value, which is above zero, so ec is
    // tested last to reject it.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0 && !ec)
        return DownloadedAudio{path, std::string(audio_url)};

    auto request = client.request("GET", std::string(audio_url));
    request.total_timeout = limits.total_time;
    auto transfer = http::Transfer::open(std::move(request));
    if (!transfer.ok()) return make_error("下载音频失败: " + transfer.error().message);
    const http::Head& head = (*transfer)->head();
    if (head.status < 200 || head.status > 299)
        return make_error("下载音频失败：HTTP " + std::to_string(head.status));
    if (is_web_page(head)) return make_error("下载音频失败: 地址返回的是网页而不是音频");
    // A length above the limit is refused before a byte is stored.
    if (auto length = http::find_header(head.headers, "Content-Length")) {
        std::uint64_t n = 0;
        auto [end, err] = std::from_chars(length->data(), length->data() + length->size(), n);
        // A value that overflows or does not parse to its end, such as "12abc", skips this check;
        // the count in the read loop still applies the limit.
        if (err == std::errc() && end == length->data() + length->size() && n > limits.max_bytes)
            return too_large(limits.max_bytes);
    }

    auto file = support::AtomicFileWriter::create(path);
    if (!file.ok()) return make_error("写入音频失败: " + file.error().message);
    std::uint64_t total = 0;
    for (;;) {
        auto chunk = (*transfer)->read(kReadSize);
        if (!chunk.ok()) return make_error("读取音频流失败: " + chunk.error().message);
        if (chunk->empty()) break;
        total += chunk->size();
        // Checked before the write, with the limit itself allowed: for a maximum of 100, chunks of
        // 60 and 40 pass, but 60 and 41 fail before the second is written.
        if (total > limits.max_bytes) return too_large(limits.max_bytes);
        auto written = file->write(*chunk);
        if (!written.ok()) return make_error("写入音频失败: " + written.error().message);
    }
    auto committed = file->commit();
    if (!committed.ok()) return make_error("写入音频失败: " + committed.error().message);
    return DownloadedAudio{path, head.url};
}

}  // namespace vantle::transcribe

/*
 * Fetches one image into a folder of the data directory and returns the path of the stored copy.
 * The requested folder and file name are first reduced to plain path components, and the name's
 * stem then decides whether a copy is already there, in which case no connection is opened.
 * Otherwise the transfer runs beside a watchdog thread, the body is gathered in memory within the
 * size limit, and the file is written in one atomic step. Lookup and write must agree on stems and
 * extensions, or a stored copy would not be found again.
 */
#include "article_images/article_images.hpp"

#include <array>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "support/atomic_file.hpp"
#include "support/http_client.hpp"
#include "support/utf8.hpp"

namespace vantle::article_images {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadSize = std::size_t(256) << 10;
constexpr std::array<std::string_view, 7> kStoredExtensions = {"jpg", "png",  "gif", "bmp",
                                                               "svg", "webp", "avif"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

std::string_view trim_ascii(std::string_view s) {
    constexpr std::string_view space = " \t\r\n\f\v";
    auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The length of the UTF-8 sequence at the start of s, or 0 when it is not well formed.
std::size_t sequence_length(std::string_view s) {
    // s must not be empty. The lead byte's high bits give the length: 0xE5 >> 4 is 0xE, so three
    // bytes, while a stray continuation byte such as 0x80 fits no case and gives 0.
    auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    return utf8::is_valid(s.substr(0, n)) ? n : 0;
}

// Only the name's own extensions, which every stored copy has; a half-written download
// ("{stem}.{ext}.tmp-…") is never taken for a copy.
bool is_stored_extension(std::string_view ext) {
    // pick_extension falls back to "img", which is not in kStoredExtensions; without this test
    // such a copy would be downloaded again each time.
    if (ext == "img") return true;
    for (auto known : kStoredExtensions)
        if (ext == known) return true;
    return false;
}

// Cancels a transfer when the whole exchange has taken longer than its limit: the client's
// own time-out counts per redirect hop.
class Deadline {
public:
    Deadline(std::shared_ptr<http::CancelFlag> flag, std::chrono::milliseconds limit)
        : thread_([this, flag = std::move(flag), limit] {
              std::unique_lock lock(mu_);
              // A done_ set before the wait begins ends it at once. expired_ is set before the
              // cancel, so a transfer that fails because of it finds expired() true.
              if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                  expired_ = true;
                  flag->cancel();
              }
          }) {}
    // Wakes the thread early, so a quick download does not sit out the limit, and joins it before
    // the members it uses are destroyed.
    ~Deadline() {
        {
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool expired() {
        std::lock_guard lock(mu_);
        return expired_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    bool expired_ = false;
    // Declared last, so that the mutex, the condition variable and both flags exist before the
    // thread that uses them starts.
    std::thread thread_;
};

// A value holding a control character other than tab, or a non-ASCII byte, counts as no header at
// all.
std::optional<std::string> visible_ascii(std::optional<std::string> value) {
    if (!value) return std::nullopt;
    for (unsigned char c : *value)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
    return value;
}

// Only a plain decimal that fits 64 bits counts. "12, 12" and "+5" give nullopt, which leaves the
// limit to the read loop.
std::optional<std::uint64_t> content_length(const http::Head& head) {
    auto text = http::find_header(head.headers, "Content-Length");
    if (!text) return std::nullopt;
    std::string_view t = trim_ascii(*text);
    std::uint64_t n = 0;
    auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (err != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return n;
}

Error too_large(std::uint64_t size) { return make_error("图片过大: " + std::to_string(size) + " 字节"); }

}  // namespace

bool is_http_url(std::string_view text) {
    std::string t = ascii_lower(trim_ascii(text));
    return t.starts_with("http://") || t.starts_with("https://");
}

// A multi-byte character yields one "_", since i moves by the whole sequence; an invalid byte
// moves it by 1. "../图 1.png" first becomes "..___1.png" and then "___1.png". No slash survives
// and the outer dots go, so the result is never "..".
std::string sanitize_component(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
        out += kept ? c : '_';
        std::size_t n = sequence_length(text.substr(i));
        i += n == 0 ? 1 : n;
    }
    auto first = out.find_first_not_of('.');
    if (first == std::string::npos) return "unnamed";
    out = out.substr(first, out.find_last_not_of('.') - first + 1);
    return out.empty() ? "unnamed" : out;
}

// Leading dots are dropped first, so ".PNG" and "png" both give "png".
std::optional<std::string> normalize_ext(std::string_view text) {
    auto first = text.find_first_not_of('.');
    std::string ext = ascii_lower(first == std::string_view::npos ? std::string_view{} : text.substr(first));
    if (ext == "jpeg") return "jpg";
    for (auto known : kStoredExtensions)
        if (ext == known) return ext;
    return std::nullopt;
}

std::string pick_extension(std::string_view file_name, std::optional<std::string_view> content_type) {
    auto dot = file_name.rfind('.');
    if (dot != std::string_view::npos)
        if (auto ext = normalize_ext(file_name.substr(dot + 1))) return *ext;
    if (!content_type) return "img";
    std::string type = ascii_lower(trim_ascii(content_type->substr(0, content_type->find(';'))));
    if (!type.starts_with("image/")) return "img";
    // "svg+xml" is not a known extension, so it needs its own case. For the others the text after
    // "image/" is looked up: "image/jpeg" gives "jpg", "image/x-icon" gives "img".
    if (type == "image/svg+xml") return "svg";
    return normalize_ext(std::string_view(type).substr(6)).value_or("img");
}

// An unknown ending stays part of the stem: "photo.png" gives "photo", but "v1.2" stays whole and
// so does not share a stem with "v1.3".
std::string file_stem(std::string_view file_name) {
    auto dot = file_name.rfind('.');
    if (dot != std::string_view::npos && dot != 0 && normalize_ext(file_name.substr(dot + 1)))
        return std::string(file_name.substr(0, dot));
    return std::string(file_name);
}

// A folder that cannot be opened counts as holding no copy. Names are split at the last dot, so
// the stem "v1.2" finds "v1.2.jpg".
std::optional<fs::path> find_existing(const fs::path& dir, std::string_view stem) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) continue;
        if (std::string_view(name).substr(0, dot) != stem || !is_stored_extension(name.substr(dot + 1)))
            continue;
        std::error_code size_ec;
        if (entry.is_regular_file(size_ec) && entry.file_size(size_ec) > 0 && !size_ec) return entry.path();
    }
    return std::nullopt;
}

Result<std::string> download_article_image(const runtime::AppHandle& app, const ImageRequest& request,
                                           const DownloadLimits& limits) {
    if (!is_http_url(request.url)) return make_error("不支持的图片地址: " + request.url);
    auto data_dir = app.data_dir();
    if (!data_dir.ok()) return make_error("取数据目录失败: " + data_dir.error().message);
    const fs::path dir = *data_dir / "article_images" / sanitize_component(request.dest_dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return make_error("建图片目录失败: " + ec.message());
    const std::string name = sanitize_component(request.file_name);
    const std::string stem = file_stem(name);
    // Only the stem is compared, because the extension may depend on a Content-Type not known
    // before the request: "pic" is answered by a stored "pic.webp", and "pic.png" by a stored
    // "pic.jpg" too.
    if (auto existing = find_existing(dir, stem)) return utf8::decode_lossy(existing->string());

    http::Request get;
    get.url = std::string(trim_ascii(request.url));
    get.user_agent = std::string(kImageUserAgent);
    get.total_timeout = limits.total_time;
    get.cancel = std::make_shared<http::CancelFlag>();
    if (auto referer = trim_ascii(request.referer); !referer.empty())
        get.headers.push_back({"Referer", std::string(referer)});
    // Started before the transfer opens, so connecting counts towards the limit. It shares the
    // cancel flag with the request, which is moved away below.
    Deadline deadline(get.cancel, limits.total_time);
    auto timed_out = [&](const Error& e) {
        return deadline.expired() ? "超过 " + std::to_string(limits.total_time.count()) + " 毫秒未完成"
                                  : e.message;
    };

    auto transfer = http::Transfer::open(std::move(get));
    if (!transfer.ok()) return make_error("下载图片失败: " + timed_out(transfer.error()));
    const http::Head& head = (*transfer)->head();
    if (head.status < 200 || head.status > 299)
        return make_error("下载图片失败：HTTP " + std::to_string(head.status));
    auto content_type = visible_ascii(http::find_header(head.headers, "Content-Type"));
    // A length above the limit is refused before a byte is read; without one, the read
    // stops one byte past it.
    auto length = content_length(head);
    if (length && *length > limits.max_bytes) return too_large(*length);

    std::string body;
    if (length) body.reserve(std::size_t(*length));
    for (;;) {
        // room is at least 1, as a longer body has already returned. With a limit of 10 and 10
        // bytes held, one more byte is asked for, which tells a body that just fits from one that
        // is too long.
        std::size_t room = limits.max_bytes + 1 - body.size();
        auto chunk = (*transfer)->read(room < kReadSize ? room : kReadSize);
        if (!chunk.ok()) return make_error("读取图片流失败: " + timed_out(chunk.error()));
        if (chunk->empty()) break;
        body += *chunk;
        if (body.size() > limits.max_bytes) return too_large(body.size());
    }
    // An empty file would be passed over by find_existing, so none is stored.
    if (body.empty()) return make_error("图片内容为空");

    // The extension is the normalized one, so "a.jpeg" is stored as "a.jpg".
    const fs::path file = dir / (stem + "." + pick_extension(name, content_type));
    auto written = support::write_file_atomically(file, body);
    if (!written.ok()) return make_error("写入图片失败: " + written.error().message);
    return utf8::decode_lossy(file.string());
}

}  // namespace vantle::article_images

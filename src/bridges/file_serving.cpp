/*
 * Opens local files for serving, finds their type by extension and turns a Range header into byte
 * positions. The content type, document policy and media flag come from one table lookup, so an
 * extension missing from the table gets the generic type, no policy and no media flag. Nothing is
 * kept between calls.
 */
#include "bridges/file_serving.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "support/utf8.hpp"

namespace vantle::bridges {

namespace {

struct Type {
    // Lower case and without the dot, because type_of lowers the extension and compares it
    // exactly.
    std::string_view ext;
    std::string_view mime;
    bool media;
};

constexpr Type kTypes[] = {
    {"png", "image/png", false},       {"jpg", "image/jpeg", false},  {"jpeg", "image/jpeg", false},
    {"gif", "image/gif", false},       {"webp", "image/webp", false}, {"avif", "image/avif", false},
    {"svg", "image/svg+xml", false},   {"bmp", "image/bmp", false},   {"ico", "image/x-icon", false},
    {"pdf", "application/pdf", false}, {"txt", "text/plain", false},  {"json", "application/json", false},
    {"mp3", "audio/mpeg", true},       {"m4a", "audio/mp4", true},    {"aac", "audio/aac", true},
    {"wav", "audio/wav", true},        {"ogg", "audio/ogg", true},    {"oga", "audio/ogg", true},
    {"opus", "audio/ogg", true},       {"flac", "audio/flac", true},  {"mp4", "video/mp4", true},
    {"m4v", "video/mp4", true},        {"webm", "video/webm", true},  {"mov", "video/quicktime", true},
    {"mkv", "video/x-matroska", true}, {"ogv", "video/ogg", true},    {"avi", "video/x-msvideo", true},
};

const Type* type_of(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // The extension is the last one, dot included: "a.tar.GZ" gives "gz" below, while a file named
    // just ".png" has none. Without this return, substr(1) would throw on the empty string.
    if (ext.empty()) return nullptr;
    ext = utf8::ascii_lower(std::string_view(ext).substr(1));
    for (const auto& t : kTypes)
        if (t.ext == ext) return &t;
    return nullptr;
}

// Decimal digits up to the end of the text, or nothing: an empty text, a sign, a stray character
// or a value beyond 64 bits gives nullopt.
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

Result<int> open_regular_file(const std::filesystem::path& resolved) {
    int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return make_error(std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Kept before close, which may overwrite errno.
        int err = errno;
        ::close(fd);
        return make_error(std::strerror(err));
    }
    // Asked of the open descriptor, so the answer holds for the very file that is handed out, even
    // if the path changes meanwhile.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return make_error(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string content_type_for(const std::filesystem::path& path) {
    const Type* t = type_of(path);
    return t ? std::string(t->mime) : "application/octet-stream";
}

std::optional<std::string> document_policy_for(const std::filesystem::path& path) {
    const Type* t = type_of(path);
    if (t == nullptr || t->ext != "svg") return std::nullopt;
    return "sandbox; default-src 'none'; img-src data:; style-src 'unsafe-inline'";
}

bool is_media_file(const std::filesystem::path& path) {
    const Type* t = type_of(path);
    return t && t->media;
}

RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size) {
    RangeAnswer whole;
    if (!header) return whole;
    std::string_view h = trim(*header);
    if (h.substr(0, 6) != "bytes=") return whole;
    h.remove_prefix(6);
    if (h.find(',') != std::string_view::npos) return whole;
    auto dash = h.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view a = trim(h.substr(0, dash)), b = trim(h.substr(dash + 1));
    RangeAnswer out;
    out.kind = RangeKind::Partial;
    if (a.empty()) {
        // "-N": the last N bytes.
        auto n = number(b);
        if (!n) return whole;
        if (*n == 0 || size == 0) return {RangeKind::Unsatisfiable, {}};
        // Of 1000 bytes, "-200" gives 800 to 999; "-5000" is cut to the size and gives 0 to 999
        // instead of wrapping below zero.
        out.range = {size - std::min(*n, size), size - 1};
        return out;
    }
    auto first = number(a);
    if (!first) return whole;
    // Also catches "0-" on an empty file, so size - 1 below cannot wrap.
    if (*first >= size) return {RangeKind::Unsatisfiable, {}};
    std::uint64_t last = size - 1;
    if (!b.empty()) {
        auto l = number(b);
        // An end before the start is malformed, while an end past the file is clamped: "900-5000"
        // of 1000 bytes gives 900 to 999.
        if (!l || *l < *first) return whole;
        last = std::min(*l, size - 1);
    }
    out.range = {*first, last};
    return out;
}

}  // namespace vantle::bridges

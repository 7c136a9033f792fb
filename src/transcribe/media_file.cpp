#include "transcribe/media_file.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "support/json.hpp"
#include "support/sha1.hpp"
#include "support/utf8.hpp"

namespace vantle::transcribe {

namespace {

constexpr std::array<std::string_view, 13> kMediaExtensions = {
    "mp3", "m4a", "wav", "aac", "ogg", "mp4", "mov", "m4v", "mkv", "avi", "flac", "opus", "webm"};

// The text after the last dot of the file name, lower-cased; empty when there is none or
// it is not UTF-8. A name that is only a dot and an extension (".mp3") has one.
std::string extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return "";
    std::string_view ext(name.data() + dot + 1, name.size() - dot - 1);
    if (!utf8::is_valid(ext)) return "";
    gchar* lower = g_utf8_strdown(ext.data(), gssize(ext.size()));
    std::string out(lower);
    g_free(lower);
    return out;
}

// The path in double quotes with quote, backslash and control characters escaped, as a
// JSON string is written.
std::string quoted(const std::filesystem::path& path) { return json::dump(json::Json(path_text(path))); }

}  // namespace

Result<std::filesystem::path> validate_media_path(std::string_view path) {
    const std::string passed(path);
    char* resolved = ::realpath(passed.c_str(), nullptr);
    if (resolved == nullptr) return make_error("无法规范化路径 '" + passed + "': " + system_text(errno));
    std::filesystem::path canonical(resolved);
    std::free(resolved);
    struct stat st {};
    if (::stat(canonical.c_str(), &st) != 0) return make_error("无法读取文件元信息: " + system_text(errno));
    if (!S_ISREG(st.st_mode)) return make_error("路径不是常规文件: " + quoted(canonical));
    auto ext = extension_of(canonical);
    for (auto accepted : kMediaExtensions)
        if (ext == accepted) return canonical;
    return make_error("不支持的媒体格式: ." + ext);
}

std::string path_text(const std::filesystem::path& path) { return utf8::decode_lossy(path.native()); }

std::string task_key(std::string_view text) { return support::sha1_hex(text).substr(0, 16); }

std::string fingerprint(const std::filesystem::path& path) {
    std::string text = path_text(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return task_key(text);
    long long mtime = st.st_mtim.tv_sec >= 0 ? (long long)st.st_mtim.tv_sec : 0;
    return task_key(text + "|" + std::to_string((long long)st.st_size) + "|" + std::to_string(mtime));
}

Result<std::filesystem::path> work_dir(const runtime::AppHandle& app, std::string_view key) {
    auto cache = app.cache_dir();
    if (!cache.ok()) return make_error("取缓存目录失败: " + cache.error().message);
    auto dir = *cache / "transcribe" / std::string(key);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return make_error("建工作目录失败: " + ec.message());
    return dir;
}

}  // namespace vantle::transcribe

// Copies of an article's remote images under the data directory, one folder per book, so
// a stored article shows its images through the asset protocol and without the network.
// A file is named from its address alone, so a copy already there is reused without a
// request.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/app_handle.hpp"
#include "support/result.hpp"

namespace vantle::article_images {

inline constexpr std::size_t kImageMaxBytes = 20'971'520;
inline constexpr std::string_view kImageUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

struct DownloadLimits {
    std::size_t max_bytes = kImageMaxBytes;
    // The whole exchange, redirects included, from connecting until the last body byte.
    std::chrono::milliseconds total_time{15'000};
};

// Trimmed and lower-cased, the text starts with "http://" or "https://".
bool is_http_url(std::string_view text);

// One safe path component: ASCII letters, digits, "_", "-" and "." kept, every other
// character (or invalid byte) one "_"; dots at both ends removed; "unnamed" when empty.
std::string sanitize_component(std::string_view text);

// "jpg" for jpg and jpeg; png, gif, bmp, svg, webp and avif as they are; none otherwise.
std::optional<std::string> normalize_ext(std::string_view text);

// The extension of the file name when it is an image's; else the one the Content-Type
// names; "img" when neither tells.
std::string pick_extension(std::string_view file_name, std::optional<std::string_view> content_type);

// The name without a known image extension.
std::string file_stem(std::string_view file_name);

// A non-empty stored image of the folder with this stem, in listing order.
std::optional<std::filesystem::path> find_existing(const std::filesystem::path& dir, std::string_view stem);

struct ImageRequest {
    std::string url;
    std::string referer;    // "" for none
    std::string dest_dir;   // the book id
    std::string file_name;  // the page's name for the address
};

// The stored (or already present) copy's path as text. The body is read no further than
// the size limit and appears under its name only once complete.
Result<std::string> download_article_image(const runtime::AppHandle& app, const ImageRequest& request,
                                           const DownloadLimits& limits = {});

}  // namespace vantle::article_images

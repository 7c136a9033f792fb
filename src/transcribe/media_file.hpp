// The local media file a transcription starts from: which files are accepted, the text
// shown for a path, and the task key that names the file's cache folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/app_handle.hpp"
#include "support/result.hpp"

namespace vantle::transcribe {

// The canonical path (absolute, links resolved) of a regular file with an accepted media
// extension, or the refusal's text.
Result<std::filesystem::path> validate_media_path(std::string_view path);

// The path as text for keys and messages: invalid UTF-8 becomes U+FFFD. The file itself is
// always opened through the path's own bytes, so a name that is not UTF-8 still works.
std::string path_text(const std::filesystem::path& path);

// 16 lower-case hex digits: the head of the SHA-1 of the text.
std::string task_key(std::string_view text);

// The task key of a local file: path text, size and modification second joined by "|"
// (the path text alone when the file cannot be read), so a replaced or touched file gets
// a new key.
std::string fingerprint(const std::filesystem::path& path);

// cache directory / "transcribe" / key, created with its parents.
Result<std::filesystem::path> work_dir(const runtime::AppHandle& app, std::string_view key);

}  // namespace vantle::transcribe

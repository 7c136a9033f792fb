// The shared secret of the loopback server, kept in a file of the data directory so that
// a configured browser extension keeps working across restarts.
#pragma once

#include <filesystem>
#include <string>

#include "support/result.hpp"

namespace vantle::extension_server {

inline constexpr std::string_view kTokenFileName = "extension_token.txt";

// The token stored in data_dir, when its trimmed text is exactly 64 hex digits (letter case
// kept); otherwise a new one of 32 random bytes in lower-case hex, written in place of the
// file (mode 0600, its folder 0700, replaced atomically). Creates data_dir when missing.
// Errors: "建数据目录失败: {}", "取随机数失败: {}", "写 token 文件失败: {}".
Result<std::string> prepare_token(const std::filesystem::path& data_dir);

}  // namespace vantle::extension_server

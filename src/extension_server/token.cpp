#include "extension_server/token.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "support/atomic_file.hpp"
#include "support/hex.hpp"
#include "support/secret.hpp"
#include "support/utf8.hpp"

namespace vantle::extension_server {

namespace {

constexpr std::size_t kTokenBytes = 32;

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The stored token, or nothing when the file is missing, unreadable or not a token.
std::optional<std::string> stored_token(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::string text;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // A token file is 64 digits and perhaps some white space; anything much longer is not one.
    char buf[4096];
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buf, std::size_t(n));
        if (text.size() > sizeof buf) ok = false;
    }
    // Written by an older build with a wider mode: only the owner may read the secret.
    if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    if (!ok || !utf8::is_valid(text)) return std::nullopt;
    std::string_view token = utf8::trim(text);
    if (token.size() != 2 * kTokenBytes || !std::all_of(token.begin(), token.end(), is_hex_digit))
        return std::nullopt;
    return std::string(token);
}

}  // namespace

Result<std::string> prepare_token(const std::filesystem::path& data_dir) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) return make_error("建数据目录失败: " + ec.message());
    // The folder holds the secret: nobody but the user may list or open it.
    if (::chmod(data_dir.c_str(), 0700) != 0) return make_error("建数据目录失败: " + system_text(errno));
    std::filesystem::path file = data_dir / kTokenFileName;
    if (auto token = stored_token(file)) return *token;
    auto raw = support::random_bytes(kTokenBytes);
    if (!raw.ok()) return make_error("取随机数失败: " + raw.error().message);
    std::string token = support::to_hex(*raw);
    if (auto w = support::write_file_atomically(file, token, 0600); !w.ok())
        return make_error("写 token 文件失败: " + w.error().message);
    return token;
}

}  // namespace vantle::extension_server

#include "shell/parked_answers.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantle::shell {

namespace {

// A page that got its token but was replaced before it asked leaves the answer behind.
constexpr gint64 kKeepMicros = 60 * G_USEC_PER_SEC;

std::string random_token() {
    unsigned char raw[16];
    std::size_t got = 0;
    while (got < sizeof raw) {
        ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got += std::size_t(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

}  // namespace

Result<int> sealed_memory_file(const char* data, std::size_t size) {
    int fd = ::memfd_create("vantle-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return make_error(std::string("cannot hold the answer: ") + std::strerror(errno));
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return make_error(std::string("cannot hold the answer: ") + std::strerror(err));
        }
        done += std::size_t(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        int err = errno;
        ::close(fd);
        return make_error(std::string("cannot hold the answer: ") + std::strerror(err));
    }
    return fd;
}

ParkedAnswers::~ParkedAnswers() {
    for (auto& [token, p] : parked_) ::close(p.fd);
}

std::string ParkedAnswers::park(WebKitWebView* view, int fd) {
    drop_expired();
    std::string token = random_token();
    parked_[token] = Parked{view, fd, g_get_monotonic_time() + kKeepMicros};
    return token;
}

std::optional<int> ParkedAnswers::take(WebKitWebView* view, const std::string& token) {
    drop_expired();
    auto it = parked_.find(token);
    if (it == parked_.end() || it->second.view != view) return std::nullopt;
    int fd = it->second.fd;
    parked_.erase(it);
    return fd;
}

void ParkedAnswers::drop_view(WebKitWebView* view) {
    for (auto it = parked_.begin(); it != parked_.end();) {
        if (it->second.view == view) {
            ::close(it->second.fd);
            it = parked_.erase(it);
        } else {
            ++it;
        }
    }
}

void ParkedAnswers::drop_expired() {
    gint64 now = g_get_monotonic_time();
    for (auto it = parked_.begin(); it != parked_.end();) {
        if (it->second.expires <= now) {
            ::close(it->second.fd);
            it = parked_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vantle::shell

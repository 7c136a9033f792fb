#include "shell/parked_answers.hpp"

#include <gio/gunixfdlist.h>
#include <sys/random.h>

#include <cerrno>

#include "runtime/thread_check.hpp"

namespace vantle::shell {

namespace {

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

std::string park_answer(WebKitWebView* view, int fd) {
    VANTLE_ASSERT_MAIN_THREAD();
    std::string token = random_token();
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
    // The message and the scheme response go to the web process in the order sent, so the
    // extension holds the file before the page learns its token.
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new_with_fd_list("vantle:answer", g_variant_new_string(token.c_str()), fds),
        nullptr, nullptr, nullptr);
    g_object_unref(fds);
    return token;
}

}  // namespace vantle::shell

// The loopback server's request reader, fed through a socket as a client would send it:
// the head, then the body by its declared length or chunked.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <variant>

#include "extension_server/http.hpp"

namespace http = vantle::extension_server::http;
using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto stop = std::make_shared<const http::StopSignal>();
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    // The client sends everything and closes its side, so no read waits for a time-out.
    std::thread client([&] {
        for (std::size_t done = 0; done < size;) {
            ssize_t n = ::send(sv[1], data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::shutdown(sv[1], SHUT_WR);
    });
    {
        http::Timeouts t;
        t.head = 2s;
        t.body_idle = 2s;
        t.body_total = 2s;
        t.write = 2s;
        t.linger = 0ms;
        http::Connection conn(sv[0], t, stop);
        auto head = http::read_head(conn);
        if (auto* h = std::get_if<http::Head>(&head)) {
            http::Request request{std::move(*h), std::move(conn)};
            (void)http::read_body(request, 64 * 1024);
            (void)http::write_response(request.conn, 200, {{"Content-Type", "application/json"}}, "{}");
        }
    }
    ::shutdown(sv[1], SHUT_RD);
    client.join();
    ::close(sv[1]);
    return 0;
}

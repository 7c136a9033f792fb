/*
 * Wraps sendmsg and recvmsg so that descriptors can travel beside the bytes in a control message,
 * built on one side and unpacked on the other.
 */
#include "support/fd_message.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace vantle::support {

ssize_t send_message(int socket, std::string_view bytes, int passed, int flags) {
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    char control[CMSG_SPACE(sizeof(int))];
    // With no descriptor the control fields stay null and zero, and a plain message goes out.
    if (passed >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passed, sizeof(int));
    }
    return ::sendmsg(socket, &msg, flags);
}

ReceivedMessage receive_message(int socket, char* buffer, std::size_t size, int flags) {
    // Descriptors beyond the four that fit are not delivered, and the kernel then sets MSG_CTRUNC.
    char control[CMSG_SPACE(sizeof(int) * 4)];
    iovec io{buffer, size};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ReceivedMessage got;
    got.size = ::recvmsg(socket, &msg, flags);
    if (got.size < 0) return got;
    int saved = errno;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // The payload is what follows the header. With a 16-byte header, a cmsg_len of 24 gives
        // (24 - 16) / 4 = 2 descriptors.
        std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            got.fds.push_back(fd);
        }
    }
    // A cut message still hands over the descriptors that did arrive, so the caller has to close
    // them in this case too.
    got.cut = (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    errno = saved;
    return got;
}

}  // namespace vantle::support

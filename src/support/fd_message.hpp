// One message on a Unix socket with the descriptors passed along with it (SCM_RIGHTS): how
// the shell and the web-process extension hand each other calls, answers and the memory
// files of large bodies.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <vector>

namespace vantle::support {

// Sends `bytes` as one message, with `passed` along when it is a descriptor (>= 0).
// Answers as sendmsg does, errno included.
ssize_t send_message(int socket, std::string_view bytes, int passed, int flags);

struct ReceivedMessage {
    ssize_t size = 0;      // as recvmsg answers, errno kept when negative
    bool cut = false;      // the message or its descriptors did not fit
    std::vector<int> fds;  // the descriptors passed along, the caller's to close
};

// Receives one message into `buffer`, with up to four descriptors.
ReceivedMessage receive_message(int socket, char* buffer, std::size_t size, int flags);

}  // namespace vantle::support

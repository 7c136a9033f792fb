// The app page's own line to the IPC entry, beside the ipc: scheme: one end of a socket pair
// that the web-process extension holds for the main window's page. A call and its answer
// each travel as one message, a body past what the sender's socket takes in one (up to
// kInlineMax) in a sealed memory file passed along, so neither goes through WebKit's resource loading (a
// request body carried between the processes in WebKit's own messages, an answer handed to the page in 8 KiB
// pieces, one main-loop turn each) nor through its message threads.
//
// A message is a little header, then the body when it is inline:
//   call:   u32 id, u8 flags, u16 command length, the command, u16 document length, the
//           document id
//   answer: u32 id, u16 status, u8 flags, u64 events sent to the document before it
// flags: 1 the body is bytes (otherwise UTF-8 text: JSON, or an error's text),
//        2 the body is in the memory file sent with the message; an answer's text there
//          ends with a NUL byte past it (so the extension can parse it where it is mapped).
// Main thread only.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace vantle::shell {

// The most a message carries inline; a receiver's buffer holds this and a header.
inline constexpr std::size_t kInlineMax = 1024 * 1024;
// What the socket's send buffer holds of a message at the least, header and all.
inline constexpr std::size_t kInlineMin = 64 * 1024;
inline constexpr std::uint8_t kBodyIsBytes = 1;
inline constexpr std::uint8_t kBodyInFile = 2;

struct ChannelCall {
    std::uint32_t id = 0;
    std::string command;
    std::string doc;
    bool bytes = false;  // a bytes payload, not JSON text
    std::string body;
};

struct ChannelAnswer {
    std::uint32_t id = 0;
    std::uint16_t status = 200;
    bool bytes = false;
    std::uint64_t seq = 0;
    std::string body;  // inline
    int fd = -1;       // owned; the body, sealed, instead
};

class PageChannel : public std::enable_shared_from_this<PageChannel> {
public:
    using OnCall = std::function<void(ChannelCall)>;

    // The pair, watched on the main loop; `on_call` gets each call. A message that does not
    // read as a call ends the line (the page's calls on it then fail there).
    static Result<std::shared_ptr<PageChannel>> open(OnCall on_call);
    ~PageChannel();
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;

    // The page's end, to hand to the extension once; the caller owns it.
    int take_page_end();
    // The longest body an answer carries inline; a longer one goes in a memory file.
    std::size_t inline_limit() const { return inline_limit_; }
    // Sends at once, or once the socket has room; dropped when the line has ended.
    void send(ChannelAnswer answer);
    bool closed() const { return fd_ < 0; }

private:
    PageChannel(int fd, int page_end, OnCall on_call);
    static gboolean on_ready(gint fd, GIOCondition condition, gpointer self);
    void read_calls();
    bool flush();
    void watch(GIOCondition condition);
    void close();

    struct Outgoing {
        std::string message;
        int fd = -1;
    };

    int fd_;
    int page_end_;
    std::size_t inline_limit_ = kInlineMin / 2;
    OnCall on_call_;
    guint source_ = 0;
    GIOCondition watched_ = GIOCondition(0);
    std::deque<Outgoing> queue_;
    std::vector<char> buffer_;
};

}  // namespace vantle::shell

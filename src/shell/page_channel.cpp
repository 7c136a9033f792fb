#include "shell/page_channel.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/thread_check.hpp"
#include "support/fd_message.hpp"

namespace vantle::shell {

namespace {

// A call's command and document id fit in this beside its inline body.
constexpr std::size_t kCallHeadMax = 4096;
// What a message holds beyond its body: the kernel keeps back a little of the send buffer.
constexpr std::size_t kMessageSlack = kCallHeadMax + 64;

// Asks for a send buffer that takes a message of kInlineMax, which the system may cap;
// answers the longest body a message then carries.
std::size_t widen_send_buffer(int fd) {
    int wanted = int(kInlineMax + kMessageSlack);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    int got = 0;
    socklen_t len = sizeof got;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &got, &len) != 0 || std::size_t(got) < kInlineMin)
        return kInlineMin - kMessageSlack;
    return std::min(kInlineMax, std::size_t(got) - kMessageSlack);
}

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads a T at `at`, moving past it; false when the message ends first.
template <class T>
bool take(const char*& at, const char* end, T& value) {
    if (std::size_t(end - at) < sizeof value) return false;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return true;
}

bool take_text(const char*& at, const char* end, std::string& text) {
    std::uint16_t n = 0;
    if (!take(at, end, n) || std::size_t(end - at) < n) return false;
    text.assign(at, n);
    at += n;
    return true;
}

// Everything in the file, from its start; false when it cannot be read.
bool read_file(int fd, std::string& out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    out.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() + 65536);
        ssize_t n = ::pread(fd, out.data() + got, out.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += std::size_t(n);
    }
    out.resize(got);
    return true;
}

}  // namespace

Result<std::shared_ptr<PageChannel>> PageChannel::open(OnCall on_call) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return make_error("cannot open the page's channel: " + system_text(errno));
    if (!g_unix_set_fd_nonblocking(pair[0], TRUE, nullptr)) {
        int err = errno;
        ::close(pair[0]);
        ::close(pair[1]);
        return make_error("cannot open the page's channel: " + system_text(err));
    }
    std::shared_ptr<PageChannel> channel(new PageChannel(pair[0], pair[1], std::move(on_call)));
    channel->inline_limit_ = widen_send_buffer(pair[0]);
    widen_send_buffer(pair[1]);
    channel->watch(G_IO_IN);
    return channel;
}

PageChannel::PageChannel(int fd, int page_end, OnCall on_call)
    : fd_(fd), page_end_(page_end), on_call_(std::move(on_call)), buffer_(kInlineMax + kMessageSlack) {}

PageChannel::~PageChannel() {
    close();
    if (page_end_ >= 0) ::close(page_end_);
}

int PageChannel::take_page_end() {
    int fd = page_end_;
    page_end_ = -1;
    return fd;
}

void PageChannel::close() {
    if (source_) g_source_remove(source_);
    source_ = 0;
    watched_ = GIOCondition(0);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    for (auto& out : queue_)
        if (out.fd >= 0) ::close(out.fd);
    queue_.clear();
}

// Watches for `condition` from now on (a source's condition is fixed, so a change is a new
// source).
void PageChannel::watch(GIOCondition condition) {
    if (condition == watched_ && source_) return;
    if (source_) g_source_remove(source_);
    watched_ = condition;
    source_ = g_unix_fd_add(fd_, GIOCondition(condition | G_IO_HUP | G_IO_ERR), &PageChannel::on_ready, this);
}

gboolean PageChannel::on_ready(gint, GIOCondition condition, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    // A call may close the window that owns the channel: it lives until this returns.
    auto self = static_cast<PageChannel*>(self_ptr)->shared_from_this();
    guint current = self->source_;
    if (condition & G_IO_IN) self->read_calls();
    if (!self->closed() && (condition & G_IO_OUT)) self->flush();
    if (!self->closed() && (condition & (G_IO_HUP | G_IO_ERR)) && !(condition & G_IO_IN)) self->close();
    if (self->closed()) return G_SOURCE_REMOVE;
    GIOCondition wanted = self->queue_.empty() ? G_IO_IN : GIOCondition(G_IO_IN | G_IO_OUT);
    if (wanted == self->watched_) return G_SOURCE_CONTINUE;
    // This source goes; the next one watches what is wanted now.
    self->source_ = 0;
    self->watch(wanted);
    return current == self->source_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void PageChannel::read_calls() {
    while (!closed()) {
        auto [n, cut, fds] =
            support::receive_message(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        auto drop_fds = [&] {
            for (int fd : fds) ::close(fd);
        };
        // Nothing more comes once the page's end is closed; a message cut short or a part
        // missing is not the extension's, and ends the line.
        if (n <= 0 || cut) {
            drop_fds();
            return close();
        }
        ChannelCall call;
        std::uint8_t flags = 0;
        const char* at = buffer_.data();
        const char* end = at + n;
        bool read = take(at, end, call.id) && take(at, end, flags) && take_text(at, end, call.command) &&
                    take_text(at, end, call.doc);
        bool in_file = flags & kBodyInFile;
        if (!read || fds.size() != (in_file ? 1u : 0u)) {
            drop_fds();
            return close();
        }
        call.bytes = flags & kBodyIsBytes;
        if (in_file) {
            bool whole = read_file(fds[0], call.body) && at == end;
            drop_fds();
            if (!whole) return close();
        } else {
            call.body.assign(at, end);
        }
        on_call_(std::move(call));
    }
}

void PageChannel::send(ChannelAnswer answer) {
    if (closed()) {
        if (answer.fd >= 0) ::close(answer.fd);
        return;
    }
    Outgoing out;
    std::uint8_t flags = std::uint8_t((answer.bytes ? kBodyIsBytes : 0) | (answer.fd >= 0 ? kBodyInFile : 0));
    put(out.message, answer.id);
    put(out.message, answer.status);
    put(out.message, flags);
    put(out.message, answer.seq);
    out.message += answer.body;
    out.fd = answer.fd;
    queue_.push_back(std::move(out));
    if (queue_.size() == 1 && flush()) return;
    if (!closed()) watch(GIOCondition(G_IO_IN | G_IO_OUT));
}

// Sends what is queued; true once all of it went.
bool PageChannel::flush() {
    while (!queue_.empty()) {
        Outgoing& out = queue_.front();
        ssize_t n = support::send_message(fd_, out.message, out.fd, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n < 0) {
            // The page's end is gone: so is every answer still to send.
            close();
            return false;
        }
        if (out.fd >= 0) ::close(out.fd);
        queue_.pop_front();
    }
    return true;
}

}  // namespace vantle::shell

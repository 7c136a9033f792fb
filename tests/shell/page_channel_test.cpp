#include "shell/page_channel.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "runtime/thread_check.hpp"
#include "support/fd_message.hpp"

namespace vantle::shell {
namespace {

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A call as the web-process extension frames it.
std::string call_message(std::uint32_t id, std::uint8_t flags, const std::string& command,
                         const std::string& doc, const std::string& body = "") {
    std::string m;
    put(m, id);
    put(m, flags);
    put(m, std::uint16_t(command.size()));
    m += command;
    put(m, std::uint16_t(doc.size()));
    m += doc;
    return m + body;
}

// A memory file holding the text, sealed as the extension seals it.
int sealed_file(const std::string& text) {
    int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    return fd;
}

void send_message(int fd, const std::string& message, int passed = -1) {
    ASSERT_EQ(support::send_message(fd, message, passed, MSG_NOSIGNAL), ssize_t(message.size()));
}

struct Received {
    std::uint32_t id = 0;
    std::uint16_t status = 0;
    std::uint8_t flags = 0;
    std::uint64_t seq = 0;
    std::string body;  // inline, or read from the passed file
};

// The next answer on the page's end, waiting for it when `wait`; nothing once none comes.
std::optional<Received> receive(int fd, bool wait = true) {
    std::vector<char> buffer(kInlineMax + 8192);
    auto [n, cut, fds] = support::receive_message(fd, buffer.data(), buffer.size(), wait ? 0 : MSG_DONTWAIT);
    if (n <= 0) return std::nullopt;
    Received r;
    const char* at = buffer.data();
    std::memcpy(&r.id, at, 4);
    std::memcpy(&r.status, at + 4, 2);
    std::memcpy(&r.flags, at + 6, 1);
    std::memcpy(&r.seq, at + 7, 8);
    r.body.assign(at + 15, std::size_t(n) - 15);
    for (int passed : fds) {
        char chunk[65536];
        for (ssize_t got; (got = ::pread(passed, chunk, sizeof chunk, off_t(r.body.size()))) > 0;)
            r.body.append(chunk, std::size_t(got));
        ::close(passed);
    }
    return r;
}

class PageChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime::main_thread().bind_to_current();
        auto opened = PageChannel::open([this](ChannelCall call) { calls_.push_back(std::move(call)); });
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        channel_ = *opened;
        page_ = channel_->take_page_end();
        ASSERT_GE(page_, 0);
    }
    void TearDown() override {
        channel_.reset();
        if (page_ >= 0) ::close(page_);
        runtime::main_thread().unbind();
    }
    // Runs the main loop until nothing is left to do at once.
    void settle() {
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {}
    }

    std::shared_ptr<PageChannel> channel_;
    int page_ = -1;
    std::vector<ChannelCall> calls_;
};

TEST_F(PageChannelTest, ACallArrivesWithItsCommandDocumentAndBody) {
    send_message(page_, call_message(7, 0, "plugin:sql|select", "doc-1", R"({"db":"x"})"));
    send_message(page_,
                 call_message(8, kBodyIsBytes, "plugin:fs|detect_encoding", "doc-1", std::string("\0\1", 2)));
    send_message(page_, call_message(9, 0, "plugin:app|version", ""));
    settle();
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0].id, 7u);
    EXPECT_EQ(calls_[0].command, "plugin:sql|select");
    EXPECT_EQ(calls_[0].doc, "doc-1");
    EXPECT_FALSE(calls_[0].bytes);
    EXPECT_EQ(calls_[0].body, R"({"db":"x"})");
    EXPECT_TRUE(calls_[1].bytes);
    EXPECT_EQ(calls_[1].body, std::string("\0\1", 2));
    EXPECT_EQ(calls_[2].body, "");
    EXPECT_FALSE(channel_->closed());
}

TEST_F(PageChannelTest, ABodyInAMemoryFileArrivesWhole) {
    std::string body(300'000, 'x');
    body[299'999] = 'y';
    int fd = sealed_file(body);
    send_message(page_, call_message(1, kBodyInFile, "plugin:sql|execute", "d"), fd);
    ::close(fd);
    settle();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].body.size(), body.size());
    EXPECT_TRUE(calls_[0].body == body);
}

TEST_F(PageChannelTest, AnAnswerCarriesItsStatusSeqAndBodyInlineOrInItsFile) {
    channel_->send({.id = 3, .status = 400, .bytes = false, .seq = 12, .body = "no such command"});
    std::string large(200'000, 'a');
    channel_->send({.id = 4, .status = 200, .bytes = true, .seq = 13, .body = "", .fd = sealed_file(large)});
    auto first = receive(page_);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->id, 3u);
    EXPECT_EQ(first->status, 400);
    EXPECT_EQ(first->flags, 0);
    EXPECT_EQ(first->seq, 12u);
    EXPECT_EQ(first->body, "no such command");
    auto second = receive(page_);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 4u);
    EXPECT_EQ(second->flags, kBodyIsBytes | kBodyInFile);
    EXPECT_EQ(second->body.size(), large.size());
    EXPECT_TRUE(second->body == large);
}

TEST_F(PageChannelTest, AnAnswerAsLongAsTheInlineLimitGoesInline) {
    ASSERT_GE(channel_->inline_limit(), kInlineMin / 2);
    ASSERT_LE(channel_->inline_limit(), kInlineMax);
    std::string body(channel_->inline_limit(), 'c');
    channel_->send({.id = 2, .body = body});
    auto got = receive(page_);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->flags, 0);
    EXPECT_EQ(got->body.size(), body.size());
}

TEST_F(PageChannelTest, AnswersPastWhatTheSocketHoldsWaitAndGoInOrder) {
    std::string body(kInlineMin - 8192, 'b');
    constexpr std::uint32_t kAnswers = 200;
    for (std::uint32_t id = 1; id <= kAnswers; ++id) channel_->send({.id = id, .body = body});
    std::uint32_t next = 1;
    for (int turns = 0; next <= kAnswers && turns < 10'000; ++turns) {
        while (auto got = receive(page_, false)) {
            ASSERT_EQ(got->id, next);
            ASSERT_EQ(got->body.size(), body.size());
            ++next;
        }
        settle();
    }
    EXPECT_EQ(next, kAnswers + 1);
}

TEST_F(PageChannelTest, AMessageThatIsNoCallEndsTheLine) {
    send_message(page_, std::string("\1\2", 2));
    settle();
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(channel_->closed());
    // Answers to it are dropped, with their files.
    channel_->send({.id = 1, .status = 200, .bytes = false, .seq = 0, .body = "", .fd = sealed_file("x")});
    EXPECT_FALSE(receive(page_, false));
}

TEST_F(PageChannelTest, ABodyInFileWithoutItsFileEndsTheLine) {
    send_message(page_, call_message(1, kBodyInFile, "c", "d"));
    settle();
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(channel_->closed());
}

TEST_F(PageChannelTest, TheLineEndsWhenThePageEndCloses) {
    ::close(page_);
    page_ = -1;
    settle();
    EXPECT_TRUE(channel_->closed());
}

TEST_F(PageChannelTest, ACallMayDropTheLastHoldOfTheChannel) {
    std::vector<std::uint32_t> seen;
    auto opened = PageChannel::open([&](ChannelCall call) {
        seen.push_back(call.id);
        channel_.reset();
    });
    ASSERT_TRUE(opened.ok());
    channel_ = *opened;
    ::close(page_);
    page_ = channel_->take_page_end();
    send_message(page_, call_message(5, 0, "c", "d"));
    settle();
    EXPECT_EQ(seen, std::vector<std::uint32_t>{5});
    EXPECT_EQ(channel_, nullptr);
}

}  // namespace
}  // namespace vantle::shell

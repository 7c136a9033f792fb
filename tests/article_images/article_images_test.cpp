// Image copies against a fake image host on loopback: names and extensions, reuse without
// a request, the size limit while reading, time-outs, and failures that leave no file.
#include "article_images/article_images.hpp"

#include <gtest/gtest.h>

#include <poll.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "fakes/fake_app.hpp"
#include "fakes/loopback_server.hpp"
#include "fakes/temp_dir.hpp"
#include "transcribe/message_match.hpp"

namespace vantle::article_images {
namespace {

namespace fs = std::filesystem;
using fakes::http_answer;
using fakes::LoopbackServer;
using transcribe::testing::message_matches;
using namespace std::chrono_literals;

// The bytes include a CRLF and a lone LF, so a copy changed by any newline conversion would not
// compare equal.
const std::string kPng = "\x89PNG\r\n\x1a\n fake png";

// Cuts the path out of the request line by dropping the four characters of "GET " and stopping at
// the last space. For "GET /png HTTP/1.1" that space is at 8, so 8 - 4 = 4 characters remain:
// "/png". A method of another length would shift the result.
std::string path_of(const fakes::SeenRequest& r) { return r.line().substr(4, r.line().rfind(' ') - 4); }

// The slow and silent answers are held back until the client gives up on them (or a minute
// has passed): which the client closed while they were held says the download's own limit
// ended it.
class GivenUp {
public:
    // Keeps the connection open without answering. poll returns more than 0 once the client closes
    // and 0 after 60000 ms, and only the first case records the path.
    void hold(int fd, const std::string& path) {
        pollfd p{fd, POLLIN, 0};
        bool closed = ::poll(&p, 1, 60000) > 0;  // the request was read whole: only the close
        // Locked only after the poll, so a held connection does not keep by_client or another hold
        // waiting for the mutex.
        std::lock_guard lock(mu_);
        if (closed) paths_.insert(path);
        cv_.notify_all();
    }
    // The download can return before the host's thread has noticed the close, so this waits for
    // the path to be recorded. A path recorded earlier is found at once, because the predicate is
    // tested before waiting.
    bool by_client(const std::string& path) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, 60s, [&] { return paths_.count(path) > 0; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::set<std::string> paths_;
};

// Answers each request by its path, one branch per situation the tests need; an unknown path gets
// a 404. It writes straight to the socket, so a branch can also send a broken answer or none at
// all.
void image_host(const fakes::SeenRequest& r, int fd, GivenUp& given_up) {
    const std::string path = path_of(r);
    auto typed = [&](const std::string& type, const std::string& body) {
        LoopbackServer::send(fd, http_answer(200, "Content-Type: " + type + "\r\n", body));
    };
    if (path == "/a/b.JPEG?x=1") typed("image/jpeg", "\xff\xd8\xff jpeg");
    else if (path == "/png") typed("image/png; charset=binary", kPng);
    else if (path == "/svg") typed("image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    else if (path == "/webp") typed("image/webp", "RIFF....WEBP");
    else if (path == "/icon") typed("image/x-icon", "ico");
    else if (path == "/page") typed("text/html", "<html></html>");
    else if (path == "/exact") typed("image/png", std::string(kImageMaxBytes, 'x'));
    else if (path == "/over") typed("image/png", std::string(kImageMaxBytes + 1, 'x'));
    else if (path == "/empty") typed("image/png", "");
    else if (path == "/moved") LoopbackServer::send(fd, http_answer(302, "Location: /png\r\n", ""));
    else if (path == "/endless") {
        // No length: only the read can stop it.
        LoopbackServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
        // Sends 64 KiB pieces until the client hangs up and send fails. MSG_NOSIGNAL turns the
        // closed connection into an error return; without it SIGPIPE would end the test process.
        const std::string piece(1 << 16, 'x');
        while (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {}
    } else if (path == "/slow") {
        // Promises 1000 bytes and sends two, so the headers arrive and it is the reading of the
        // body that stalls.
        LoopbackServer::send(fd,
                             "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\nxx");
        given_up.hold(fd, path);
    } else if (path == "/silent") {
        // Not even a status line is sent, so the client stalls before it has any headers.
        given_up.hold(fd, path);
    } else {
        LoopbackServer::send(fd, http_answer(404, "", "not found"));
    }
}

class ArticleImagesTest : public ::testing::Test {
protected:
    // The order of these members matters: app and book_dir are built from root, and the host's
    // handler uses given_up, which is declared before host and so outlives it.
    fakes::TempDir root;
    fakes::FakeApp app{root.path()};
    GivenUp given_up;
    LoopbackServer host{[this](const fakes::SeenRequest& r, int fd) { image_host(r, fd, given_up); }};
    fs::path book_dir = root.path() / "data" / "article_images" / "book1";

    // Fetches a path of the fake host into "book1", the folder that files() lists.
    Result<std::string> download(const std::string& path, const std::string& name,
                                 const std::string& referer = "", DownloadLimits limits = {}) {
        return download_article_image(app, {host.url(path), referer, "book1", name}, limits);
    }
    std::vector<std::string> files() {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code overload a missing folder gives an empty range instead of an
        // exception, so "nothing stored" reads as an empty list. The names are then sorted,
        // because a directory has no fixed order.
        for (const auto& e : fs::directory_iterator(book_dir, ec))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ArticleImageNames, ComponentsExtensionsAndStems) {
    // The results fit turning "/" into "_" and dropping leading dots: "../etc" becomes ".._etc"
    // and then "_etc". A name with nothing left, such as "...", becomes "unnamed".
    EXPECT_EQ(sanitize_component("../etc"), "_etc");
    EXPECT_EQ(sanitize_component("..."), "unnamed");
    EXPECT_EQ(sanitize_component(""), "unnamed");
    // Three characters in nine bytes give three underscores, so replacement goes by character. The
    // lone invalid byte \xff on the next line counts as one.
    EXPECT_EQ(sanitize_component("读书会"), "___");
    EXPECT_EQ(sanitize_component("a b/c\xff.d"), "a_b_c_.d");
    EXPECT_EQ(sanitize_component("book-1_x.y"), "book-1_x.y");

    // Leading dots and upper case are dropped and "jpeg" is folded into "jpg". An extension
    // outside the known image types gives nullopt.
    EXPECT_EQ(normalize_ext("..JPEG"), "jpg");
    EXPECT_EQ(normalize_ext("avif"), "avif");
    EXPECT_EQ(normalize_ext("ico"), std::nullopt);

    struct Case {
        std::string name;
        std::optional<std::string> type;
        std::string ext;
    };
    // A known extension in the name wins over the content type. Otherwise the type decides,
    // whatever its case, spaces or parameters, and a type that is missing or not known falls back
    // to "img".
    for (const auto& c : std::vector<Case>{{"x.png", "image/jpeg", "png"},
                                           {"x", " Image/PNG ; q=1", "png"},
                                           {"x", "image/svg+xml", "svg"},
                                           {"x", "image/svg+xml; charset=utf-8", "svg"},
                                           {"x", "image/x-icon", "img"},
                                           {"x", "text/html", "img"},
                                           {"x", std::nullopt, "img"}})
        EXPECT_EQ(pick_extension(c.name, c.type), c.ext) << c.name << " " << c.type.value_or("-");

    // Only a known image extension is cut off, so "a.b.txt" stays whole. ".png" stays too, as
    // cutting it would leave an empty stem.
    EXPECT_EQ(file_stem("1a47e90b0b885c8b.jpeg"), "1a47e90b0b885c8b");
    EXPECT_EQ(file_stem("1a47e90b0b885c8b"), "1a47e90b0b885c8b");
    EXPECT_EQ(file_stem(".png"), ".png");
    EXPECT_EQ(file_stem("a.b.txt"), "a.b.txt");

    // Surrounding spaces and the case of the scheme do not matter.
    EXPECT_TRUE(is_http_url("  HTTPS://x/y.png "));
    EXPECT_FALSE(is_http_url("ftp://x/y.png"));
    EXPECT_FALSE(is_http_url("data:image/png;base64,AAAA"));
}

TEST_F(ArticleImagesTest, StoresUnderTheStemAndReusesTheCopyWithoutARequest) {
    // The stored name takes its stem from the given name, and "jpeg" becomes "jpg". The spaces
    // around the referer must be gone from the header that is sent.
    auto first = download("/a/b.JPEG?x=1", "1a47e90b0b885c8b.jpeg", "  https://r.example/p ");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(*first, (book_dir / "1a47e90b0b885c8b.jpg").string());
    ASSERT_EQ(host.seen().size(), 1u);
    // The added line end lets the last header be found as a whole line as well, between two CRLFs.
    const std::string head = host.seen()[0].head + "\r\n";
    EXPECT_NE(head.find("\r\nReferer: https://r.example/p\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: " + std::string(kImageUserAgent) + "\r\n"), std::string::npos);

    auto again = download("/a/b.JPEG?x=1", "1a47e90b0b885c8b.jpeg");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(host.seen().size(), 1u);
    EXPECT_EQ(files(), std::vector<std::string>{"1a47e90b0b885c8b.jpg"});
}

TEST_F(ArticleImagesTest, TakesTheExtensionFromTheContentType) {
    struct Case {
        std::string path, ext;
    } cases[] = {{"/png", "png"},  {"/svg", "svg"},  {"/webp", "webp"},
                 {"/icon", "img"}, {"/page", "img"}, {"/moved", "png"}};
    for (const auto& c : cases) {
        // Each path gets its own stem, "/png" giving "spng". With a shared stem the second
        // download would find the first copy and send no request.
        const std::string stem = "s" + c.path.substr(1);
        auto stored = download(c.path, stem);
        ASSERT_TRUE(stored.ok()) << c.path << ": " << stored.error().message;
        EXPECT_EQ(*stored, (book_dir / (stem + "." + c.ext)).string());
    }
    std::ifstream png(book_dir / "spng.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(png), {}), kPng);
}

TEST_F(ArticleImagesTest, AnEmptyCopyIsFetchedAgain) {
    fs::create_directories(book_dir);
    // The empty file has the right stem but another extension. A copy is looked up by its stem,
    // and one of zero bytes must not count as stored.
    std::ofstream(book_dir / "x.gif").close();
    auto stored = download("/png", "x");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, (book_dir / "x.png").string());
    EXPECT_EQ(host.seen().size(), 1u);
}

TEST_F(ArticleImagesTest, TheSizeLimitHoldsWhileReading) {
    // Only the size is under test: 20 MiB may take longer than the usual time limit under a
    // sanitizer on a loaded machine.
    const DownloadLimits unhurried{kImageMaxBytes, 300s};
    auto exact = download("/exact", "exact", "", unhurried);
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(fs::file_size(*exact), kImageMaxBytes);

    // One byte over the limit: 20 × 1024 × 1024 + 1 = 20971521, the number in the message.
    auto over = download("/over", "over");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().message, "图片过大: 20971521 字节");

    // Without a length the read ends one byte past the limit instead of taking it all.
    auto endless = download("/endless", "endless", "", unhurried);
    ASSERT_FALSE(endless.ok());
    EXPECT_EQ(endless.error().message, "图片过大: 20971521 字节");
    // Neither refused image leaves a partial file beside the accepted one.
    EXPECT_EQ(files(), std::vector<std::string>{"exact.png"});
}

TEST_F(ArticleImagesTest, FailuresLeaveTheImageUnstored) {
    struct Case {
        std::string url, referer, error;
        DownloadLimits limits;
    };
    // The short time limit is for the two paths the host holds open; the other cases keep the
    // default limits.
    const DownloadLimits quick{kImageMaxBytes, 300ms};
    // The two held paths fail with different messages: "/slow" has delivered its headers and fails
    // while the body is read, "/silent" fails before any answer.
    const std::vector<Case> cases = {
        {"ftp://x/y.png", "", "不支持的图片地址: ftp://x/y.png", {}},
        {host.url("/missing.png"), "", "下载图片失败：HTTP 404", {}},
        {host.url("/empty"), "", "图片内容为空", {}},
        {host.url("/png"), "https://r.example/\r\nX-Injected: 1", "下载图片失败: …", {}},
        {host.url("/slow"), "", "读取图片流失败: …", quick},
        {host.url("/silent"), "", "下载图片失败: …", quick},
    };
    // All cases use the same name, and a file left behind by any of them would show in the listing
    // at the end.
    for (const auto& c : cases) {
        auto result = download_article_image(app, {c.url, c.referer, "book1", "f"}, c.limits);
        ASSERT_FALSE(result.ok()) << c.url;
        EXPECT_TRUE(message_matches(result.error().message, c.error)) << c.url;
    }
    EXPECT_TRUE(given_up.by_client("/slow"));
    EXPECT_TRUE(given_up.by_client("/silent"));
    EXPECT_TRUE(files().empty());
    // A referer with a line break in it must be refused as a whole. No request that reached the
    // host may carry the extra header.
    for (const auto& seen : host.seen()) EXPECT_EQ(seen.head.find("X-Injected"), std::string::npos);
}

TEST_F(ArticleImagesTest, TheBookFolderIsOneSafeComponent) {
    // Each "/" becomes "_" and the leading dots go, so "../../etc" turns into "_.._etc" and "../x"
    // into "_x". The dots left in the middle are part of a plain name and climb nowhere.
    auto stored = download_article_image(app, {host.url("/png"), "", "../../etc", "../x"});
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(*stored, (root.path() / "data" / "article_images" / "_.._etc" / "_x.png").string());
}

}  // namespace
}  // namespace vantle::article_images

/*
 * Starts the media server on a temporary folder and fetches from it over HTTP. A callback given at
 * the start decides which paths are admitted; here it knows one ordinary file and one FIFO. The
 * first requests show whole, partial and header-only answers for the admitted file, and a table
 * then goes through the refusals with their status codes. Addresses must be built from base(),
 * since the same file under another prefix is not found.
 */
#include "bridges/media_server.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/temp_dir.hpp"
#include "support/http_client.hpp"

namespace vantle::bridges {
namespace {

namespace fs = std::filesystem;

class MediaServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmp_.path();
        // The space in the name makes the test depend on the address being escaped and decoded
        // again.
        allowed_ = dir_ / "tone 1.wav";
        std::ofstream(allowed_) << "RIFF....WAVEfmt 0123456789";
        // This file exists but is not admitted, so its 403 below comes from the callback and not
        // from a missing file.
        std::ofstream(dir_ / "other.wav") << "RIFF";
        pipe_ = dir_ / "pipe.wav";
        ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
        // The callback returns the path to serve or an error. It reads members of the fixture, and
        // server_ is declared after them, so they outlive the fixture's hold on the server.
        auto server = MediaServer::start([this](const fs::path& p) -> Result<fs::path> {
            if (p != allowed_ && p != pipe_) return make_error("outside");
            return p;
        });
        ASSERT_TRUE(server.ok());
        server_ = server.value();
    }

    std::string address(const fs::path& p) const {
        // With no reserved characters allowed, "/" is escaped as %2F as well, so the whole path
        // becomes a single segment after base(). g_autofree releases the string once it has been
        // copied into the result.
        g_autofree char* escaped = g_uri_escape_string(p.c_str(), nullptr, FALSE);
        return server_->base() + escaped;
    }
    Result<http::Response> get(const std::string& url, http::Headers headers = {},
                               std::string method = "GET") {
        http::Request r;
        r.method = std::move(method);
        r.url = url;
        r.headers = std::move(headers);
        // No redirect is followed, so the status compared is the server's own first answer.
        r.max_redirects = 0;
        return http::fetch(r);
    }

    fakes::TempDir tmp_;
    fs::path dir_, allowed_, pipe_;
    std::shared_ptr<MediaServer> server_;
};

TEST_F(MediaServerTest, ServesRangesOfAdmittedFilesOnly) {
    ASSERT_EQ(server_->base().rfind(server_->origin() + "/", 0), 0u);
    auto whole = get(address(allowed_));
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, "RIFF....WAVEfmt 0123456789");
    EXPECT_EQ(http::find_header(whole->headers, "Content-Type"), "audio/wav");
    EXPECT_EQ(http::find_header(whole->headers, "Accept-Ranges"), "bytes");

    // Both ends of a range are included, so 8-11 is four bytes, "WAVE", out of 26.
    auto part = get(address(allowed_), {{"Range", "bytes=8-11"}});
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "WAVE");
    EXPECT_EQ(http::find_header(part->headers, "Content-Range"), "bytes 8-11/26");

    // Without a first number the range counts from the end: the last four bytes.
    auto tail = get(address(allowed_), {{"Range", "bytes=-4"}});
    ASSERT_TRUE(tail.ok());
    EXPECT_EQ(tail->body, "6789");

    auto head = get(address(allowed_), {}, "HEAD");
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(http::find_header(head->headers, "Content-Length"), "26");
    EXPECT_TRUE(head->body.empty());

    struct Case {
        std::string url;
        http::Headers headers;
        std::string method;
        int status;
    };
    // Keeps the escaped file path but puts a different segment where base() has its own, so only
    // the prefix is wrong.
    std::string token_less = server_->origin() + "/0123456789abcdef0123456789abcdef/" +
                             address(allowed_).substr(server_->base().size());
    // The file has bytes 0 to 25, so a range from 26 starts just past its end and gets 416. A Host
    // header that does not name the server is refused even though the address is right.
    const Case cases[] = {
        {address(dir_ / "other.wav"), {}, "GET", 403},
        {token_less, {}, "GET", 404},
        {server_->origin() + "/", {}, "GET", 404},
        {address(allowed_), {{"Host", "evil.example"}}, "GET", 403},
        {address(allowed_), {{"Range", "bytes=26-"}}, "GET", 416},
        {address(allowed_), {}, "POST", 405},
        // Admitted, but a FIFO: refused at once instead of holding the connection for ever.
        {address(pipe_), {}, "GET", 404},
    };
    for (const auto& c : cases) {
        auto r = get(c.url, c.headers, c.method);
        // A refusal is still a complete HTTP answer, so the fetch succeeds and the status tells
        // the cases apart.
        ASSERT_TRUE(r.ok()) << c.url << ": " << r.error().message;
        EXPECT_EQ(r->status, c.status) << c.url;
        // Both wav files begin with "RIFF", so this would catch contents sent along with an error
        // status.
        EXPECT_EQ(r->body.find("RIFF"), std::string::npos) << c.url;
    }
}

}  // namespace
}  // namespace vantle::bridges

/*
 * Exercises prepare_token against real folders, checking both the returned token and what is left
 * on disk. Each case works in its own temporary folder, so no stored token carries over from one
 * to the next. The first two tests cover making, reusing and replacing a token along with the
 * permission bits; the last two block a path and check which step the error message names.
 */
#include "extension_server/token.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "fakes/temp_dir.hpp"

namespace vantle::extension_server {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The mask drops the file type bits, so a regular file's 0100600 compares as 0600.
mode_t mode_of(const fs::path& p) {
    struct stat st;
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Stricter than what is accepted from disk: a new token must be lowercase, while a stored one may
// mix cases.
bool lower_hex(std::string_view s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

TEST(ExtensionToken, IsMadeOnceAndKeptPrivately) {
    fakes::TempDir tmp;
    fs::path data = tmp / "data";
    auto first = prepare_token(data);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_TRUE(lower_hex(*first)) << *first;
    EXPECT_EQ(read_all(data / "extension_token.txt"), *first);  // no line end
    EXPECT_EQ(mode_of(data / "extension_token.txt"), 0600u);
    EXPECT_EQ(mode_of(data), 0700u);
    auto again = prepare_token(data);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *first);
    // Nothing but the token is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

TEST(ExtensionToken, ReusesAStoredTokenOnlyWhenItIsOne) {
    const std::string digits = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789ABCDEF";
    struct Case {
        std::string stored;
        std::string expected;  // "" when a new one must be made
    };
    // Whitespace around the 64 digits is trimmed, the three-byte U+3000 included. Lengths of 63
    // and 65, a non-hex letter, an inner space or a stray byte each force a new token.
    const Case cases[] = {
        {digits, digits},
        {digits + "\n", digits},
        {"  \t" + digits + " \r\n", digits},
        {"\xE3\x80\x80" + digits, digits},  // ideographic space
        {digits.substr(1), ""},
        {digits + "0", ""},
        {digits.substr(1) + "g", ""},
        {digits.substr(0, 32) + " " + digits.substr(32), ""},
        {"\xFF" + digits, ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        fakes::TempDir tmp;
        fs::create_directories(tmp / "data");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // prepare_token reads it.
        std::ofstream(tmp / "data" / "extension_token.txt", std::ios::binary) << c.stored;
        ::chmod((tmp / "data" / "extension_token.txt").c_str(), 0644);
        auto token = prepare_token(tmp / "data");
        ASSERT_TRUE(token.ok());
        if (c.expected.empty()) {
            EXPECT_TRUE(lower_hex(*token)) << c.stored;
            EXPECT_EQ(read_all(tmp / "data" / "extension_token.txt"), *token);
        } else {
            EXPECT_EQ(*token, c.expected) << c.stored;
        }
        // Holds for reused tokens too: the file starts at 0644 and must end up private.
        EXPECT_EQ(mode_of(tmp / "data" / "extension_token.txt"), 0600u) << c.stored;
    }
}

TEST(ExtensionToken, ReportsAFolderThatCannotBeMade) {
    fakes::TempDir tmp;
    // A regular file as the parent makes creating "sub" fail whatever the user's permissions, even
    // for root.
    std::ofstream(tmp / "data") << "x";
    auto token = prepare_token(tmp / "data" / "sub");
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().message.rfind("建数据目录失败: ", 0), 0u) << token.error().message;
}

TEST(ExtensionToken, ReportsATokenFileThatCannotBeWritten) {
    fakes::TempDir tmp;
    fs::create_directories(tmp / "data" / "extension_token.txt");  // a folder in its place
    auto token = prepare_token(tmp / "data");
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().message.rfind("写 token 文件失败: ", 0), 0u) << token.error().message;
}

}  // namespace
}  // namespace vantle::extension_server

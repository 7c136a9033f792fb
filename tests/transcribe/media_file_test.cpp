// Which paths a transcription accepts, the task key of a file and its task folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "fakes/fake_app.hpp"
#include "fakes/temp_dir.hpp"
#include "transcribe/media_file.hpp"

namespace vantle::transcribe {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) { std::ofstream(p) << "x"; }

std::string refusal(const fs::path& p) {
    auto r = validate_media_path(p.native());
    return r.ok() ? "accepted " + r->native() : r.error().message;
}

TEST(ValidateMediaPath, AcceptsTheThirteenExtensionsInAnyCaseAndRefusesTheRest) {
    fakes::TempDir dir;
    const fs::path real = fs::canonical(dir.path());
    struct Case {
        std::string name;
        std::string expected;  // "" = accepted
    } cases[] = {
        {"Talk.MP3", ""},
        {"a.m4a", ""},
        {"a.wav", ""},
        {"a.aac", ""},
        {"a.ogg", ""},
        {"a.mp4", ""},
        {"a.mov", ""},
        {"a.m4v", ""},
        {"a.mkv", ""},
        {"a.avi", ""},
        {"a.FLAC", ""},
        {"a.opus", ""},
        {"a.webm", ""},
        // The text after the last dot, so a name that is only ".mp3" has the extension mp3.
        {".mp3", ""},
        {"talk.mp3.txt", "不支持的媒体格式: .txt"},
        {"noext", "不支持的媒体格式: ."},
        {"ends.", "不支持的媒体格式: ."},
        {"x.ÄBC", "不支持的媒体格式: .äbc"},
        {"bad.\xff", "不支持的媒体格式: ."},
    };
    for (const auto& c : cases) {
        touch(dir / c.name);
        EXPECT_EQ(refusal(dir / c.name),
                  c.expected.empty() ? "accepted " + (real / c.name).native() : c.expected)
            << c.name;
    }
}

TEST(ValidateMediaPath, RefusesWhatIsNotARegularFileWithTheQuotedCanonicalPath) {
    fakes::TempDir dir;
    const fs::path real = fs::canonical(dir.path());
    fs::create_directory(dir / "d.mp4");
    EXPECT_EQ(refusal(dir / "d.mp4"), "路径不是常规文件: \"" + (real / "d.mp4").native() + "\"");
    // Quote, backslash and control characters are escaped inside the quotes.
    fs::create_directory(dir / "we\"ird\\\n\x01.mp4");
    EXPECT_EQ(refusal(dir / "we\"ird\\\n\x01.mp4"),
              "路径不是常规文件: \"" + real.native() + "/we\\\"ird\\\\\\n\\u0001.mp4\"");
    EXPECT_EQ(refusal("/dev/null"), "路径不是常规文件: \"/dev/null\"");
}

TEST(ValidateMediaPath, ResolvesLinksAndReportsPathsThatCannotBeResolved) {
    fakes::TempDir dir;
    touch(dir / "target.mp4");
    fs::create_symlink(dir / "target.mp4", dir / "link.mov");
    EXPECT_EQ(refusal(dir / "link.mov"), "accepted " + fs::canonical(dir / "target.mp4").native());
    // The link's own name does not count: the target's extension decides.
    fs::create_symlink(dir / "target.mp4", dir / "link.txt");
    EXPECT_EQ(refusal(dir / "link.txt"), "accepted " + fs::canonical(dir / "target.mp4").native());

    const std::string missing = (dir / "gone.mp3").native();
    EXPECT_EQ(refusal(missing), "无法规范化路径 '" + missing + "': No such file or directory");
    EXPECT_EQ(refusal(""), "无法规范化路径 '': No such file or directory");
}

TEST(TaskKey, IsTheHeadOfTheSha1OfPathSizeAndModificationSecond) {
    EXPECT_EQ(task_key("/Users/a/talk.mp4|2048|1700000000"), "66d301ed175965be");

    fakes::TempDir dir;
    const fs::path file = dir / "talk.mp4";
    std::ofstream(file) << std::string(2048, 'a');
    timespec times[2] = {{1700000000, 0}, {1700000000, 999999999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(fingerprint(file), task_key(file.native() + "|2048|1700000000"));

    // A modification before the epoch counts as second 0.
    timespec early[2] = {{0, 0}, {-5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), early, 0), 0);
    EXPECT_EQ(fingerprint(file), task_key(file.native() + "|2048|0"));

    // Changing the size gives a new key; a file that cannot be read hashes its path alone.
    std::ofstream(file, std::ios::app) << "b";
    EXPECT_EQ(fingerprint(file).size(), 16u);
    EXPECT_NE(fingerprint(file), task_key(file.native() + "|2048|0"));
    EXPECT_EQ(fingerprint(dir / "gone.mp4"), task_key((dir / "gone.mp4").native()));
    // A name that is not UTF-8 is read through its own bytes but keyed by its text.
    const fs::path odd = dir / "odd\xff.mp3";
    touch(odd);
    ::utimensat(AT_FDCWD, odd.c_str(), times, 0);
    EXPECT_EQ(fingerprint(odd), task_key(dir.path().native() + "/odd\xEF\xBF\xBD.mp3|1|1700000000"));
}

TEST(WorkDir, CreatesTheTaskFolderUnderTheCacheAndReportsWhenItCannot) {
    fakes::TempDir dir;
    fakes::FakeApp app(dir.path());
    auto made = work_dir(app, "0123456789abcdef");
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_EQ(*made, dir / "cache" / "transcribe" / "0123456789abcdef");
    EXPECT_TRUE(fs::is_directory(*made));

    fakes::TempDir other;
    touch(other / "cache");  // a file where the cache folder should be
    fakes::FakeApp blocked(other.path());
    auto refused = work_dir(blocked, "k");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "建工作目录失败: Not a directory");
}

}  // namespace
}  // namespace vantle::transcribe

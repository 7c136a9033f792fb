/*
 * Calls the page commands by name on a temporary folder and compares both the answer and the bytes
 * on disk. A page under questions can have a twin, questions/a.tiptap.json beside questions/a.md,
 * and once the twin exists, reads and writes addressed to the .md go to the twin. Further tests
 * cover strict UTF-8, permission bits, images as Base64, and saves guarded by a hash of the text
 * the caller last saw. Many error texts are compared whole, so rewording a message breaks a test
 * here.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include "wiki/file_write.hpp"
#include "wiki/topic_document.hpp"
#include "wiki/wiki_fixture.hpp"

namespace vantle::wiki {
namespace {

using json::Json;
using namespace testing;

// Key order and the absence of spaces matter: tests below search this text for "version":1 and
// "content":[] and replace exactly those bytes, and saved twins are compared with it byte for
// byte.
const std::string kTopic =
    R"({"format":"reading-topic","version":1,"head":"---\nstatus: 未解答\n---\n","doc":{"type":"doc","content":[]}})";

class Folder : public ::testing::Test {
protected:
    Json args(std::string_view rel) const {
        return {{"root", root.path().string()}, {"rel", std::string(rel)}};
    }
    Answer read(std::string_view rel) { return call("wiki_read_file", args(rel)); }
    Answer write(std::string_view rel, std::string content) {
        // Committing is switched off here, so these tests look at files alone; create below sends
        // no commit key.
        Json a = args(rel);
        a["content"] = std::move(content);
        a["commit"] = false;
        return call("wiki_write_file", a);
    }
    Answer create(std::string_view rel, std::string content) {
        Json a = args(rel);
        a["content"] = std::move(content);
        return call("wiki_create_file", a);
    }

    TempFolder root;
};

TEST_F(Folder, AQuestionPageWithATopicDocumentIsThatDocument) {
    put(root / "questions/a.md", "# old markdown");
    put(root / "questions/a.tiptap.json", kTopic);
    // The answer is the document's text as one JSON string, not as a nested object, so the
    // expected value dumps a Json built from a string.
    EXPECT_EQ(read("questions/a.md").text(), json::dump(Json(kTopic)));
    // Once the twin exists Markdown is refused, and the old .md beside it must stay as it was.
    EXPECT_EQ(write("questions/a.md", "# new markdown").error, "主题已使用原生文档，不能写入 Markdown");
    EXPECT_EQ(slurp(root / "questions/a.md"), "# old markdown");

    std::string updated = kTopic;
    // The searched text is 12 characters long, 9 for the quoted key, 1 for the colon and 2 for the
    // brackets, so the rest of the document keeps its bytes.
    updated.replace(updated.find("\"content\":[]"), 12, R"("content":[{"type":"paragraph"}])");
    ASSERT_TRUE(write("questions/a.md", updated).ok);
    EXPECT_EQ(slurp(root / "questions/a.tiptap.json"), updated);
    EXPECT_EQ(slurp(root / "questions/a.md"), "# old markdown");
    EXPECT_EQ(create("questions/a.md", "x").error, "questions/a.md 已存在");

    // One delete takes both files. If only the twin went, the old Markdown would come back as the
    // page on the next read.
    ASSERT_TRUE(call("wiki_delete_file", args("questions/a.md")).ok);
    EXPECT_FALSE(fs::exists(root / "questions/a.md"));
    EXPECT_FALSE(fs::exists(root / "questions/a.tiptap.json"));
    EXPECT_EQ(call("wiki_delete_file", args("questions/a.md")).error, "questions/a.md 不存在");
}

TEST_F(Folder, TopicDocumentsAreCheckedAndOnlyBelongToQuestions) {
    fs::create_directories(root / "sources");
    fs::create_directories(root / "questions/deep");
    EXPECT_EQ(write("sources/a.md", kTopic).error, "原生文档仅支持学习主题");
    EXPECT_EQ(create("sources/a.md", kTopic).error, "原生文档仅支持学习主题");

    struct Bad {
        std::string text;
        std::string error;
    };
    std::string version_float = kTopic;
    // 1.0 equals 1 as a number but is still refused, so the version has to be written as an
    // integer.
    version_float.replace(version_float.find("\"version\":1"), 11, "\"version\":1.0");
    // Each entry parses as JSON and carries the reading-topic format, so it is judged as a
    // document and refused, not stored as Markdown. The faults are a float version, no head, no
    // content, and a doc of type page.
    const std::vector<Bad> bad = {
        {version_float, "主题原生文档格式无效"},
        {R"({"format":"reading-topic","version":1,"doc":{"type":"doc","content":[]}})",
         "主题原生文档格式无效"},
        {R"({"format":"reading-topic","version":1,"head":"","doc":{"type":"doc"}})", "主题原生文档格式无效"},
        {R"({"format":"reading-topic","version":1,"head":"","doc":{"type":"page","content":[]}})",
         "主题原生文档格式无效"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(write("questions/x.md", b.text).error, b.error) << b.text;
        EXPECT_EQ(create("questions/y.md", b.text).error, b.error) << b.text;
    }
    EXPECT_FALSE(fs::exists(root / "questions/x.tiptap.json"));
    EXPECT_FALSE(fs::exists(root / "questions/y.tiptap.json"));

    // Not topic documents: stored as Markdown as they are.
    const std::string other_format = R"({"format":"other","version":1})";
    const std::string unterminated = R"({"format":"reading-topic","version":1)";
    ASSERT_TRUE(write("questions/o.md", other_format).ok);
    ASSERT_TRUE(write("questions/u.md", unterminated).ok);
    EXPECT_EQ(slurp(root / "questions/o.md"), other_format);
    EXPECT_EQ(slurp(root / "questions/u.md"), unterminated);
    // The same broken text found in a twin is a damaged document.
    put(root / "questions/u.tiptap.json", unterminated);
    // Only the start of the message is compared; the parser's detail after it is left open. The
    // twin decides the answer even though u.md itself holds readable text.
    EXPECT_EQ(read("questions/u.md").error.rfind("主题原生文档 JSON 损坏: ", 0), 0u)
        << read("questions/u.md").error;

    ASSERT_TRUE(create("questions/deep/new.md", kTopic).ok);
    EXPECT_EQ(slurp(root / "questions/deep/new.tiptap.json"), kTopic);
    EXPECT_FALSE(fs::exists(root / "questions/deep/new.md"));
    // The .md ending is matched in either case, while the folder name must be exactly questions in
    // lower case.
    EXPECT_EQ(topic_native_rel("questions/deep/N.MD"), "questions/deep/N.tiptap.json");
    EXPECT_EQ(topic_native_rel("Questions/a.md"), std::nullopt);
    EXPECT_EQ(topic_native_rel("sources/a.md"), std::nullopt);
}

TEST_F(Folder, PagesAreReadAsStrictUtf8) {
    put(root / "ok.md", "中文 ✓");
    // The byte 0xff never occurs in valid UTF-8, so the read has to fail and may not answer with a
    // replacement character.
    put(root / "bad.md", "ab\xff");
    EXPECT_EQ(read("ok.md").text(), json::dump(Json("中文 ✓")));
    EXPECT_EQ(read("bad.md").error, "读取 bad.md 失败: invalid UTF-8 data");
    EXPECT_EQ(read("missing.md").error, "读取 missing.md 失败: No such file or directory");
    fs::create_directories(root / "dir.md");
    EXPECT_EQ(read("dir.md").error, "读取 dir.md 失败: Is a directory");
}

// Many pages in one call answer what reading each alone answers, failures in their place.
TEST_F(Folder, ManyPagesReadAsEachAlone) {
    put(root / "ok.md", "中文 ✓");
    put(root / "bad.md", "ab\xff");
    put(root / "questions/a.md", "# old markdown");
    put(root / "questions/a.tiptap.json", kTopic);
    // The list holds a repeated page, a missing one, a damaged one and a path leading out of the
    // root. The answer must keep six slots in request order, with no merging of the two ok.md
    // entries.
    const std::vector<std::string> rels = {"ok.md",  "missing.md", "questions/a.md",
                                           "bad.md", "../out.md",  "ok.md"};
    Json a = {{"root", root.path().string()}, {"rels", rels}};
    Answer many = call("wiki_read_files", a);
    ASSERT_TRUE(many.ok) << many.error;
    Json expected = Json::array();
    for (const auto& rel : rels) {
        // The expected slots come from single reads, so the two calls cannot drift apart
        // unnoticed; a failed read becomes an object with just its error.
        Answer one = read(rel);
        if (one.ok) expected.push_back(std::get<Json>(one.value));
        else expected.push_back(Json{{"error", one.error}});
    }
    EXPECT_EQ(many.text(), json::dump(expected));
    EXPECT_EQ(std::get<Json>(many.value)[1]["error"],
              Json("读取 missing.md 失败: No such file or directory"));
    EXPECT_EQ(std::get<Json>(many.value)[2], Json(kTopic));
}

TEST_F(Folder, CreateNeverReplacesAndSavesKeepThePermissionBits) {
    ASSERT_TRUE(create("p.md", "first").ok);
    EXPECT_EQ(create("p.md", "second").error, "p.md 已存在");
    EXPECT_EQ(slurp(root / "p.md"), "first");

    ::chmod((root / "p.md").c_str(), 0640);
    ASSERT_TRUE(write("p.md", "third").ok);
    struct stat st;
    ASSERT_EQ(::stat((root / "p.md").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions along with setuid, setgid and
    // sticky. A save that puts a new file in place of the old one has to carry 0640 over.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(slurp(root / "p.md"), "third");
    // No temporary file is left beside the page.
    for (const auto& e : fs::directory_iterator(root.path()))
        EXPECT_EQ(e.path().filename().string().find("-write-"), std::string::npos) << e.path();
}

// Gives the digest as lower-case hex, the form sent as expectedHash. GLib allocates the text, so
// it is copied before g_free releases it.
std::string sha256(std::string_view text) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                             text.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

// No temporary file is left beside the page.
void expect_no_temp_files(const fs::path& dir) {
    // The iterator does not descend into subfolders, so a test has to name each folder it saved
    // in.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("-write-"), std::string::npos) << e.path();
}

TEST_F(Folder, AGuardedSaveNeverOverwritesAnOutsideChange) {
    const std::string changed = "CHANGED_ON_DISK: p.md 已在磁盘上被修改，未覆盖";
    // seen is the hash of the text the caller believes is on disk; the save goes ahead only if the
    // page still has that hash.
    auto guarded = [&](std::string_view rel, std::string content, std::string seen) {
        Json a = args(rel);
        a["content"] = std::move(content);
        a["commit"] = false;
        a["expectedHash"] = std::move(seen);
        return call("wiki_write_file", a);
    };
    put(root / "p.md", "base");
    ASSERT_EQ(read("p.md").text(), "\"base\"");
    ASSERT_TRUE(guarded("p.md", "mine", sha256("base")).ok);
    EXPECT_EQ(slurp(root / "p.md"), "mine");

    // The page read "mine"; the agent appends before the next save.
    put(root / "p.md", "mine\nagent");
    // The hash of "mine" no longer fits "mine\nagent", so the appended line survives.
    EXPECT_EQ(guarded("p.md", "mine more", sha256("mine")).error, changed);
    EXPECT_EQ(slurp(root / "p.md"), "mine\nagent");
    // A page that is gone is not brought back, one that cannot be read is not written.
    fs::remove(root / "p.md");
    EXPECT_EQ(guarded("p.md", "mine more", sha256("mine")).error, changed);
    EXPECT_FALSE(fs::exists(root / "p.md"));
    fs::create_directories(root / "dir.md");
    EXPECT_EQ(guarded("dir.md", "x", sha256("")).error, "写入 dir.md 失败: Is a directory");
    EXPECT_TRUE(fs::is_directory(root / "dir.md"));

    // A Markdown question page saved as its first topic document is checked on the Markdown.
    put(root / "questions/q.md", "# q");
    put(root / "questions/q.md", "# q\nagent");
    // No twin exists yet, so the hash is compared with the Markdown, the text the caller was
    // shown.
    EXPECT_EQ(guarded("questions/q.md", kTopic, sha256("# q")).error,
              "CHANGED_ON_DISK: questions/q.md 已在磁盘上被修改，未覆盖");
    EXPECT_FALSE(fs::exists(root / "questions/q.tiptap.json"));
    ASSERT_TRUE(guarded("questions/q.md", kTopic, sha256("# q\nagent")).ok);
    EXPECT_EQ(slurp(root / "questions/q.tiptap.json"), kTopic);
    // The twin now exists and is what the hash is compared with, so the Markdown hash that passed
    // a moment ago counts as outdated.
    EXPECT_EQ(guarded("questions/q.md", kTopic + " ", sha256("# q\nagent")).error,
              "CHANGED_ON_DISK: questions/q.md 已在磁盘上被修改，未覆盖");
    expect_no_temp_files(root.path());
    expect_no_temp_files(root / "questions");
}

TEST_F(Folder, AnOutsideWriteBetweenTheCheckAndTheSwapIsPutBack) {
    put(root / "p.md", "base");
    int checks = 0;
    // The bytes were read before this callback ran, so the first check still accepts "base"
    // although the disk now says "agent". The second check sees the outside text and refuses,
    // which makes the swap be undone.
    auto failure = write_if_unchanged(root / "p.md", "mine", kPageWritePrefix, [&](const auto& bytes) {
        // The agent writes right after the first check passed.
        if (++checks == 1) put(root / "p.md", "agent");
        return bytes == std::optional<std::string>("base");
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, WriteFailure::Step::changed);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(slurp(root / "p.md"), "agent");
    expect_no_temp_files(root.path());

    // Without an outside write the swap goes ahead.
    EXPECT_FALSE(write_if_unchanged(root / "p.md", "mine", kPageWritePrefix, [](const auto& bytes) {
        return bytes == std::optional<std::string>("agent");
    }));
    EXPECT_EQ(slurp(root / "p.md"), "mine");
    expect_no_temp_files(root.path());
}

TEST_F(Folder, ImagesComeBackAsMimeAndPaddedBase64UpToTenMebibytes) {
    // Six bytes give eight Base64 characters without padding, while the two bytes "ab" below need
    // one equals sign. The upper-case ending must still map to image/png.
    put(root / "a.PNG", "\x89PNG\r\n");
    auto small = call("wiki_read_image", args("a.PNG"));
    ASSERT_TRUE(small.ok) << small.error;
    EXPECT_EQ(small.text(), R"({"mime":"image/png","data":"iVBORw0K"})");
    put(root / "b.jpeg", "ab");
    EXPECT_EQ(call("wiki_read_image", args("b.jpeg")).text(), R"({"mime":"image/jpeg","data":"YWI="})");
    put(root / "c.svg", "");
    EXPECT_EQ(call("wiki_read_image", args("c.svg")).text(), R"({"mime":"image/svg+xml","data":""})");

    // Exactly 10485760 bytes are accepted; the same data with one more byte is refused further
    // down, so the limit is inclusive.
    std::string exact(10 * 1024 * 1024, '\x5a');
    put(root / "exact.webp", exact);
    auto big = call("wiki_read_image", args("exact.webp"));
    ASSERT_TRUE(big.ok) << big.error;
    auto reply = json::parse(big.text());
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ((*reply)["mime"], "image/webp");
    gsize len = 0;
    // The decoded buffer has an explicit length and belongs to the caller, hence the string built
    // from len and the g_free.
    guchar* decoded = g_base64_decode((*reply)["data"].get<std::string>().c_str(), &len);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded), len), exact);
    g_free(decoded);

    put(root / "over.gif", exact + "!");
    EXPECT_EQ(call("wiki_read_image", args("over.gif")).error, "图片超过 10MB: over.gif");
}

}  // namespace
}  // namespace vantle::wiki

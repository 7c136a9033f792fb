/*
 * Checks that the wiki commands stay inside their root folder, whatever path, link or root they
 * are given. Most tests build a temporary tree, call commands by name with JSON arguments and
 * compare the error text, then compare folder snapshots to show that a refusal changed nothing.
 * One group varies the path below a fixed root and another varies the root itself, including roots
 * other than the folder chosen in the dialog. The remaining tests fix what has to keep working,
 * such as links that stay inside the root.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "wiki/wiki_fixture.hpp"

namespace vantle::wiki {
namespace {

using json::Json;
using namespace testing;

// A root with links in and out of it, a repository folder, and a folder outside that must
// never be touched.
class Confinement : public ::testing::Test {
protected:
    void SetUp() override {
        put(tmp / "outside/secret.md", "secret");
        put(tmp / "outside/pic.png", "png");
        put(root / ".git/config", "[core]\n");
        put(root / "notes.txt", "plain");
        fs::create_directories(root / "questions");
        // The links cover separate ways out: a folder link and a file link to the outside, a link
        // to a missing target, and a file link and a folder link into .git, which lies under the
        // root but is off limits too.
        fs::create_directory_symlink(tmp / "outside", root / "out");
        fs::create_symlink(tmp / "outside/secret.md", root / "x.md");
        fs::create_symlink(tmp / "nowhere.md", root / "dangling.md");
        fs::create_symlink(root / ".git/config", root / "gitlink.md");
        fs::create_directory_symlink(root / ".git", root / "gitdir");
        fs::create_symlink(tmp / "outside/pic.png", root / "pic.png");
        // Both snapshots are taken last, so they include the links and files made above. Anything
        // added to the tree later has to be left out of comparisons with them.
        before_outside = snapshot(tmp / "outside");
        before_root = snapshot(root);
    }

    Json args(std::string_view rel) const { return {{"root", root.string()}, {"rel", std::string(rel)}}; }

    TempFolder tmp;
    // Declared after tmp because its initialiser uses it. The root is a subfolder, so "outside"
    // lies next to it and "../outside" really leads there.
    fs::path root = tmp / "root";
    std::map<std::string, std::string> before_outside, before_root;
};

struct Hostile {
    std::string rel;
    std::string error;
};

// Each path comes with the one error that all the page commands must give. The two strings with a
// NUL carry explicit lengths, 5 and 13; without them they would shrink to "a" and "notes.txt", and
// the ".md" after the NUL would not be tested.
const std::vector<Hostile>& hostile_pages() {
    static const std::vector<Hostile> cases = {
        {"", "wiki 路径为空"},
        {"  ", "wiki 路径为空"},
        {"/a.md", "wiki 路径不能是绝对路径"},
        {"\\a.md", "wiki 路径不能是绝对路径"},
        {"../a.md", "wiki 路径非法"},
        {"./a.md", "wiki 路径非法"},
        {"a/../b.md", "wiki 路径非法"},
        {"../outside/secret.md", "wiki 路径非法"},
        {std::string("a\0.md", 5), "wiki 路径非法"},
        {std::string("notes.txt\0.md", 13), "wiki 路径非法"},
        {".git/config.md", "wiki 路径非法"},
        {".GIT/x.md", "wiki 路径非法"},
        {"questions/.git/x.md", "wiki 路径非法"},
        {"a.txt", "wiki 只支持 .md 文件"},
        {"a.md/", "wiki 只支持 .md 文件"},
        {"nope/a.md", "目录不存在: No such file or directory"},
        {"out/a.md", "wiki 路径越界"},
        {"out/secret.md", "wiki 路径越界"},
        {"x.md", "wiki 路径越界"},
        {"gitlink.md", "wiki 路径越界"},
        {"gitdir/x.md", "wiki 路径越界"},
        {"dangling.md", "读取失败: No such file or directory"},
    };
    return cases;
}

TEST_F(Confinement, EveryPageCommandRefusesHostilePathsAndWritesNothing) {
    for (const auto& c : hostile_pages()) {
        SCOPED_TRACE("rel " + json::dump(Json(c.rel)));
        auto a = args(c.rel);
        EXPECT_EQ(call("wiki_read_file", a).error, c.error);
        EXPECT_EQ(call("wiki_delete_file", a).error, c.error);
        a["content"] = "# overwritten";
        EXPECT_EQ(call("wiki_write_file", a).error, c.error);
        EXPECT_EQ(call("wiki_create_file", a).error, c.error);
        // The same write again with a JSON document in place of Markdown, so that a different kind
        // of content does not get round the path check.
        a["content"] =
            R"({"format":"reading-topic","version":1,"head":"","doc":{"type":"doc","content":[]}})";
        EXPECT_EQ(call("wiki_write_file", a).error, c.error);
    }
    EXPECT_EQ(snapshot(tmp / "outside"), before_outside);
    EXPECT_EQ(snapshot(root), before_root);
    // This is the target of dangling.md. A write that followed the link would create it, and
    // neither snapshot covers that place.
    EXPECT_FALSE(fs::exists(tmp / "nowhere.md"));
}

TEST_F(Confinement, TheRootIsCheckedOnEveryCall) {
    struct RootCase {
        std::string root;
        std::string error;
    };
    // The root with a NUL needs its length of 12: cut at the NUL it would be the valid root and
    // pass. gitdir is refused like .git because it is a link to it.
    const std::vector<RootCase> cases = {
        {"", "wiki 根目录未配置"},
        {" \t", "wiki 根目录未配置"},
        {(tmp / "missing").string(), "读取 wiki 根目录失败: No such file or directory"},
        {root.string() + std::string("\0/../outside", 12), "读取 wiki 根目录失败: Invalid argument"},
        {(root / ".git").string(), "wiki 路径非法"},
        {(root / "gitdir").string(), "wiki 路径非法"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("root " + json::dump(Json(c.root)));
        // One object holds the arguments of all the commands. a.md does not exist, so the expected
        // error also shows that the root is checked before the file is looked for.
        Json a = {{"root", c.root}, {"rel", "a.md"}, {"content", "x"}, {"dir", "assets"}};
        for (auto command : {"wiki_list_tree", "wiki_read_file", "wiki_write_file", "wiki_create_file",
                             "wiki_delete_file", "wiki_ensure_dir", "wiki_commit", "wiki_seed"})
            EXPECT_EQ(call(command, a).error, c.error) << command;
    }
    EXPECT_EQ(snapshot(tmp / "outside"), before_outside);
    EXPECT_EQ(snapshot(root), before_root);
}

// The folder commands act only in the folder chosen in the folder dialog: every other
// root is refused before anything is read, listed, written or committed.
TEST(ChosenFolder, EveryCommandRefusesAnotherRootAndTouchesNothing) {
    TempFolder tmp;
    const fs::path chosen = tmp / "chosen";
    const fs::path foreign = tmp / "foreign";
    put(foreign / "questions/a.md", "# a");
    put(foreign / "img.png", "png");
    fs::create_directories(chosen);
    // Seeding also makes the questions folder, which the link created below needs as its parent.
    ASSERT_TRUE(call("wiki_seed", {{"root", chosen.string()}}).ok);
    ASSERT_TRUE(run_git(foreign, {"init"}).ok());
    fs::create_directory_symlink(chosen, tmp / "link-to-chosen");
    fs::create_directory_symlink(foreign, chosen / "questions/foreign");
    const auto before = snapshot(foreign);
    const std::vector<std::string> commands = {"wiki_seed",       "wiki_list_tree",   "wiki_read_file",
                                               "wiki_write_file", "wiki_create_file", "wiki_delete_file",
                                               "wiki_ensure_dir", "wiki_read_image",  "wiki_commit"};
    auto args = [](const fs::path& root, const char* rel = "questions/a.md") {
        return Json{{"root", root.string()}, {"rel", rel}, {"content", "# written"}, {"dir", "assets"}};
    };
    struct RootCase {
        fs::path root;
        std::string error;
    };
    // The roots are an unrelated folder, a subfolder of the chosen one, a link inside it that
    // leads out, and a path that starts with the chosen folder's text but leaves it through "..".
    // A comparison of text prefixes would let the last three pass. The error repeats the root as
    // it was given.
    for (const auto& c : std::vector<RootCase>{
             {foreign, foreign.string() + " 不是所选的知识库文件夹"},
             {chosen / "questions", (chosen / "questions").string() + " 不是所选的知识库文件夹"},
             {chosen / "questions/foreign",
              (chosen / "questions/foreign").string() + " 不是所选的知识库文件夹"},
             {chosen / "../foreign", (chosen / "../foreign").string() + " 不是所选的知识库文件夹"},
         }) {
        for (const auto& command : commands) {
            // Both names exist in the foreign folder, so a command that skipped the root check
            // would find its file and not fail for another reason.
            auto a = command == "wiki_read_image" ? args(c.root, "img.png") : args(c.root);
            EXPECT_EQ(call_with_chosen(chosen, command, a).error, c.error) << command << " " << c.root;
        }
    }
    EXPECT_EQ(snapshot(foreign), before);
    // HEAD cannot be resolved in a repository without commits, so the failure of this command is
    // the proof.
    EXPECT_EQ(run_git(foreign, {"rev-parse", "--verify", "HEAD"}).ok(), false) << "nothing committed";
    EXPECT_FALSE(fs::exists(foreign / "CLAUDE.md"));

    // Before any folder is chosen, no root is taken.
    EXPECT_EQ(call_with_chosen(std::nullopt, "wiki_list_tree", args(chosen)).error,
              "尚未在文件夹对话框中选择知识库文件夹");
    // The chosen folder itself, also by another spelling or through a link to it.
    for (const fs::path& root : {chosen, tmp / "link-to-chosen", chosen / "questions/.."})
        EXPECT_TRUE(call_with_chosen(chosen, "wiki_list_tree", args(root)).ok) << root;
    // Choosing the other folder moves the commands there.
    EXPECT_TRUE(call_with_chosen(foreign, "wiki_read_file", args(foreign)).ok);
    EXPECT_EQ(call_with_chosen(foreign, "wiki_list_tree", args(chosen)).error,
              chosen.string() + " 不是所选的知识库文件夹");
}

TEST_F(Confinement, ImagesFollowTheSameRulesWithoutThePageSuffix) {
    // A folder with an image's name: it passes the suffix check and has to be refused for not
    // being a file.
    fs::create_directories(root / "x.png");
    const std::vector<Hostile> cases = {
        {"a.bmp", "不支持的图片格式: a.bmp"},
        {"noext", "不支持的图片格式: noext"},
        {".png", "不支持的图片格式: .png"},
        {"../outside/pic.png", "wiki 路径非法"},
        {".git/a.png", "wiki 路径非法"},
        {std::string("a\0.png", 6), "wiki 路径非法"},
        {"pic.png", "wiki 路径越界"},
        {"out/pic.png", "wiki 路径越界"},
        {"x.png", "x.png 不是文件"},
        {"missing.png", "读取 missing.png 失败: No such file or directory"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("wiki_read_image", args(c.rel)).error, c.error) << c.rel;
}

TEST_F(Confinement, NativeRuleAcceptsDoubledSlashesInnerDotsAndAnyCaseOfTheSuffix) {
    // The first two paths lie in this folder, and hostile_pages shows that a missing parent folder
    // is an error.
    fs::create_directories(root / "a");
    for (std::string rel : {"a//b.md", "a/./c.md", "A.MD", "questions/.hidden.md"}) {
        Json a = args(rel);
        a["content"] = "body of " + rel;
        a["commit"] = false;
        // The second call sits in the failure message, which is evaluated only when the check
        // fails, so a passing run writes each file once.
        EXPECT_TRUE(call("wiki_write_file", a).ok) << rel << ": " << call("wiki_write_file", a).error;
        EXPECT_EQ(call("wiki_read_file", args(rel)).text(), json::dump(Json("body of " + rel)));
    }
    // Reading the tidy paths from disk shows that "a//b.md" and "a/./c.md" name ordinary files in
    // a, not files with odd names.
    EXPECT_EQ(slurp(root / "a/b.md"), "body of a//b.md");
    EXPECT_EQ(slurp(root / "a/c.md"), "body of a/./c.md");
}

// The counterpart of the refusals: a link is judged by where it leads, so one whose target stays
// under the root works, for a file as for a folder.
TEST_F(Confinement, LinksThatStayInsideTheRootAreFollowed) {
    put(root / "questions/real.md", "inside");
    fs::create_symlink(root / "questions/real.md", root / "alias.md");
    fs::create_directory_symlink(root / "questions", root / "qlink");
    EXPECT_EQ(call("wiki_read_file", args("alias.md")).text(), "\"inside\"");
    EXPECT_EQ(call("wiki_read_file", args("qlink/real.md")).text(), "\"inside\"");
    // A save through the link replaces the file it names; the link stays a link.
    Json a = args("alias.md");
    a["content"] = "saved";
    a["commit"] = false;
    ASSERT_TRUE(call("wiki_write_file", a).ok);
    EXPECT_TRUE(fs::is_symlink(root / "alias.md"));
    EXPECT_EQ(slurp(root / "questions/real.md"), "saved");
}

TEST(EnsureDir, MakesOneFolderDirectlyUnderTheRoot) {
    TempFolder root;
    // An ordinary file under the name asked for below. An existing folder counts as success, an
    // existing file does not.
    put(root / "file", "x");
    auto ensure = [&](std::string dir) {
        return call("wiki_ensure_dir", {{"root", root.path().string()}, {"dir", dir}});
    };
    EXPECT_TRUE(ensure("assets").ok);
    EXPECT_TRUE(fs::is_directory(root / "assets"));
    EXPECT_TRUE(ensure("assets").ok);  // already there
    EXPECT_EQ(ensure("a/b").error, "只支持根下的一级目录");
    EXPECT_EQ(ensure("a\\b").error, "只支持根下的一级目录");
    EXPECT_EQ(ensure(" ").error, "wiki 路径为空");
    EXPECT_EQ(ensure("..").error, "wiki 路径非法");
    EXPECT_EQ(ensure(".git").error, "wiki 路径非法");
    EXPECT_EQ(ensure("file").error, "创建 file 失败: File exists");
    EXPECT_FALSE(fs::exists(root / ".git"));  // no commit
}

}  // namespace
}  // namespace vantle::wiki

/*
 * Runs the wiki_seed command on temporary folders and checks what it leaves on disk, in git and on
 * stderr. The cases cover an empty folder, a second run, an existing instructions file, a file in
 * a folder's place, and links leading outside the root. One test reads the instructions text
 * itself for its headings and key passages. Together they pin the order of work: instructions
 * first, then the folders one by one, then the commit.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "wiki/seed.hpp"
#include "wiki/wiki_fixture.hpp"

namespace vantle::wiki {
namespace {

using json::Json;
using namespace testing;

constexpr const char* kFolders[] = {"questions", "sources", "concepts", "entities"};

// Goes through the command dispatcher, and call makes the named root the folder the user chose.
Answer seed_at(const fs::path& root) { return call("wiki_seed", {{"root", root.string()}}); }

TEST(Seed, LaysOutAnEmptyFolderAndCommitsIt) {
    TempFolder root;
    ASSERT_TRUE(seed_at(root.path()).ok);
    EXPECT_EQ(slurp(root / "CLAUDE.md"), kInstructions);
    for (auto name : kFolders) {
        EXPECT_TRUE(fs::is_directory(root / name)) << name;
        EXPECT_EQ(fs::file_size(root / name / ".gitkeep"), 0u) << name;
    }
    // The whole log is compared, so a second commit would add a line and fail.
    EXPECT_EQ(git_out(root.path(), {"log", "--format=%s|%an"}), "wiki: 初始化知识库骨架|wiki");

    // Seeding again changes nothing; only the empty commit attempt is logged.
    ::testing::internal::CaptureStderr();
    // With nothing new to commit, git commit fails, yet the seed must still succeed.
    EXPECT_TRUE(seed_at(root.path()).ok);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[wiki] git commit 跳过: git -c user.name=wiki -c user.email=wiki@localhost commit -m "
              "wiki: 初始化知识库骨架 失败\n");
    EXPECT_EQ(commit_count(root.path()), 1);
}

TEST(Seed, TheInstructionsHaveTheirOutline) {
    // The braces keep this from being parsed as a function declaration.
    std::istringstream lines{std::string(kInstructions)};
    std::vector<std::string> headings;
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        // A line starting with # inside a fenced sample is not a heading, so fences switch the
        // collecting off and on.
        if (line.starts_with("```")) fenced = !fenced;
        if (!fenced && (line.starts_with("# ") || line.starts_with("## "))) headings.push_back(line);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "# Wiki 维护规范（schema 层）", "## 三层结构",
                            "## 目录约定（页面类型由目录决定，不设 type 字段）",
                            "## frontmatter 口径（应用解析器按此读取，务必遵守）", "## 问题页写作规范",
                            "## 排版能力（应用阅读态支持，可直接写进正文）", "## 链接（关系图的数据契约）",
                            "## 收录工作流", "## 审查友好（人是逐条审你的改动的）", "## 铁律"}));
    for (auto needle : {"status: 未解答",
                        "relations:\n  parent: []\n  children: []\n  related: []\n  depends_on: []\n  "
                        "conflicts_with: []",
                        "::::grid{cols=2}\n:::card", ":::note", ":::excerpt", "browse_library", "book_id"})
        EXPECT_NE(kInstructions.find(needle), std::string_view::npos) << needle;
}

TEST(Seed, KeepsAnInstructionsFileThatIsThere) {
    TempFolder root;
    put(root / "CLAUDE.md", "my own rules\n");
    ASSERT_TRUE(seed_at(root.path()).ok);
    EXPECT_EQ(slurp(root / "CLAUDE.md"), "my own rules\n");
}

TEST(Seed, AFileWhereAFolderBelongsStopsTheSeedAndKeepsWhatWasMade) {
    TempFolder root;
    put(root / "sources", "a file");
    // questions is made before sources, and concepts after it. The failure therefore leaves
    // CLAUDE.md and questions in place, with no concepts folder and no repository.
    EXPECT_EQ(seed_at(root.path()).error, "创建 sources 失败: File exists");
    EXPECT_TRUE(fs::exists(root / "CLAUDE.md"));
    EXPECT_TRUE(fs::exists(root / "questions/.gitkeep"));
    EXPECT_FALSE(fs::exists(root / "concepts"));
    EXPECT_FALSE(fs::exists(root / ".git"));
}

TEST(Seed, NeverWritesThroughALinkOrOutsideTheRoot) {
    TempFolder tmp;
    const fs::path root = tmp / "root", outside = tmp / "outside";
    fs::create_directories(root / "questions");
    fs::create_directories(outside / "folder");
    // The target does not exist. An existence check that follows links would see no file here, and
    // a plain write would create one outside the root.
    fs::create_symlink(outside / "claude-target.md", root / "CLAUDE.md");
    fs::create_directory_symlink(outside / "folder", root / "sources");
    fs::create_symlink(outside / "keep-target", root / "questions/.gitkeep");
    fs::create_directories(root / "shared");
    fs::create_directory_symlink(root / "shared", root / "concepts");  // a link that stays inside

    ::testing::internal::CaptureStderr();
    auto a = seed_at(root);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_NE(log.find("[wiki] seed 跳过 sources: 链接指向知识库目录之外\n"), std::string::npos) << log;
    // Writing through one of the links would add claude-target.md, keep-target or folder/.gitkeep
    // to this snapshot.
    EXPECT_EQ(snapshot(outside), (std::map<std::string, std::string>{{"folder", "<dir>"}}));
    EXPECT_TRUE(fs::is_symlink(root / "CLAUDE.md"));
    EXPECT_TRUE(fs::is_symlink(root / "questions/.gitkeep"));
    // The inner link is followed, so the concepts marker lands in shared. entities shows that
    // skipping sources did not end the run.
    EXPECT_TRUE(fs::exists(root / "shared/.gitkeep"));
    EXPECT_TRUE(fs::exists(root / "entities/.gitkeep"));

    // A dangling link where a folder belongs is refused, and nothing appears where it points.
    TempFolder second;
    fs::create_directory_symlink(tmp / "missing-folder", second / "questions");
    // Unlike the link to an existing outside folder, which is skipped with a log line, this one
    // fails the whole seed.
    EXPECT_EQ(seed_at(second.path()).error, "创建 questions 失败: File exists");
    EXPECT_FALSE(fs::exists(tmp / "missing-folder"));
}

}  // namespace
}  // namespace vantle::wiki

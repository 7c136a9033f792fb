/*
 * Checks the preview functions on two levels: the rules for branch names, worktree paths and
 * branch lists on plain strings, then git_state and switch_branch against a real repository that
 * the PreviewRepo fixture builds with the git program. Identities, dates and configuration are
 * pinned there, so the order of branches is repeatable. A switch has to pass several checks, and
 * the tests look at the message of each refusal and at HEAD staying in place. Some tests change
 * the process's environment or current directory and put it back before they end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/dispatcher.hpp"
#include "preview/preview.hpp"
#include "support/process.hpp"

namespace vantle::preview {
namespace {

namespace fs = std::filesystem;
using json::Json;
using namespace std::chrono_literals;

// A leading dash is refused because git would read such a name as an option. The rule looks at
// characters only: "a..b" passes it and is turned down later as a missing branch.
TEST(PreviewRules, BranchNames) {
    for (auto name : {"main", "feat/x-1", "v1.2_rc", "A/b.c-d_e", "9"})
        EXPECT_TRUE(is_valid_branch_name(name)) << name;
    for (auto name : {"", "-x", "--force", "a b", "a~1", "a^", "a:b", "é", "分支", "a\nb", "a\\b"})
        EXPECT_FALSE(is_valid_branch_name(name)) << name;
}

// The last three components must be .claude, worktrees and _preview; doubled or trailing slashes
// do not matter. "/r/x.claude/worktrees/_preview" shows why comparing the end of the string would
// not do, since it ends in the same text.
TEST(PreviewRules, PreviewWorktreeIsMatchedComponentByComponent) {
    for (auto top : {"/r/.claude/worktrees/_preview", "/r/.claude/worktrees/_preview/",
                     ".claude/worktrees/_preview", "/r/.claude//worktrees/_preview"})
        EXPECT_TRUE(is_preview_worktree(top)) << top;
    for (auto top :
         {"/r/.claude/worktrees/_preview2", "/r/x.claude/worktrees/_preview", "/r/.claude/worktrees",
          "/r/.claude/worktrees/_preview/sub", "/r/claude/worktrees/_preview", "/"})
        EXPECT_FALSE(is_preview_worktree(top)) << top;
}

// Joins fields with the unit separator 0x1F that the parser splits on. The first field must not be
// empty: the separator is added only once there is some text, so {"", "x"} would give just "x".
std::string line(std::initializer_list<std::string_view> fields) {
    std::string out;
    for (auto f : fields) {
        if (!out.empty()) out += '\x1F';
        out += f;
    }
    return out;
}

TEST(PreviewRules, BranchLinesYieldBranchesWhateverTheyLack) {
    // The fields are name, full commit id, short id, commit time and subject. The subject comes
    // last and takes the rest of the line, so a separator inside it survives. The first line also
    // ends in \r\n, which must not leak into the subject.
    std::string list = line({"feat", "H", "h", "1700000000", "subject \x1F with separator"}) + "\r\n" +
                       line({"odd", "o1", "o", "soon", "s"}) + "\n" + line({"short", "x"}) + "\n" +
                       line({"signed", "s1", "s", "+42", ""}) + "\n" + line({"neg", "n1", "n", "-7", ""}) +
                       "\n" + line({"huge", "u1", "u", "99999999999999999999", ""}) + "\n" +
                       line({"sign", "g1", "g", "+-5", ""});
    std::optional<std::string> current;
    auto b = parse_branches(list, "H", current);
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(b[0].name, "feat");
    // The third field becomes the sha; the second is compared with the head to find the current
    // branch.
    EXPECT_EQ(b[0].sha, "h");
    EXPECT_EQ(b[0].subject, "subject \x1F with separator");
    EXPECT_EQ(b[0].committed_at, 1700000000);
    // A time that is not a number, that overflows 64 bits or that has two signs counts as 0, and
    // the branch is kept. A single sign is accepted: "+42" gives 42 and "-7" gives -7.
    EXPECT_EQ(b[1].committed_at, 0);
    EXPECT_EQ(b[2].name, "short");
    EXPECT_EQ(b[2].sha, "");
    EXPECT_EQ(b[2].subject, "");
    EXPECT_EQ(b[2].committed_at, 0);
    EXPECT_EQ(b[3].committed_at, 42);
    EXPECT_EQ(b[4].committed_at, -7);
    EXPECT_EQ(b[5].committed_at, 0);
    EXPECT_EQ(b[6].committed_at, 0);
    EXPECT_EQ(current, "feat");

    // The variable still holds "feat" from the call before, so this also shows that the parser
    // resets it when nothing matches.
    EXPECT_TRUE(parse_branches("", "H", current).empty());
    EXPECT_EQ(current, std::nullopt);
}

// Among branches on the head commit, main wins even when listed second; otherwise the first one
// listed is taken. A main on another commit does not count, and with no branch on the head the
// result is empty.
TEST(PreviewRules, CurrentBranchPrefersMainThenTheFirstListed) {
    struct Case {
        std::string list;
        std::optional<std::string> expected;
    } cases[] = {
        {line({"other", "H", "", "", ""}) + "\n" + line({"main", "H", "", "", ""}), "main"},
        {line({"newer", "H", "", "", ""}) + "\n" + line({"older", "H", "", "", ""}) + "\n" +
             line({"main", "X", "", "", ""}),
         "newer"},
        {line({"main", "X", "", "", ""}) + "\n" + line({"a", "Y", "", "", ""}), std::nullopt},
        {line({"mainline", "H", "", "", ""}), "mainline"},
    };
    for (const auto& c : cases) {
        std::optional<std::string> current;
        parse_branches(c.list, "H", current);
        EXPECT_EQ(current, c.expected) << c.list;
    }
}

// A repository with main (src/x.cpp, README), feat (changes src/x.cpp), docs (changes
// README only), and the preview worktree at .claude/worktrees/_preview on main's commit.
class PreviewRepo : public testing::Test {
protected:
    void SetUp() override {
        // When set, for example by a git hook that runs the tests, these variables would point git
        // at a repository other than the fixture's.
        for (auto v : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR"}) ::unsetenv(v);
        // The process id and test name keep tests that run in parallel apart; a leftover directory
        // of the same name is removed first.
        root_ = fs::temp_directory_path() / ("vantle-preview-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        repo_ = root_ / "repo";
        fs::create_directories(repo_ / "src");
        git(repo_, {"init", "-q", "-b", "main"});
        write(repo_ / "src/x.cpp", "int x = 1;\n");
        write(repo_ / "README", "readme\n");
        commit(repo_, "first", 1000);
        // The preview worktree lies inside the repository. Excluding .claude/ keeps it from
        // showing up as an untracked file of the main worktree.
        write(repo_ / ".git/info/exclude", ".claude/\n");
        git(repo_, {"checkout", "-q", "-b", "feat"});
        write(repo_ / "src/x.cpp", "int x = 2;\n");
        commit(repo_, "feat: native", 2000);
        // Branches off main and not off feat, so docs differs from main in README only.
        git(repo_, {"checkout", "-q", "-b", "docs", "main"});
        write(repo_ / "README", "more readme\n");
        commit(repo_, "docs only", 3000);
        git(repo_, {"checkout", "-q", "main"});
        preview_ = repo_ / ".claude/worktrees/_preview";
        // Detached, because main is already checked out in repo_ and git refuses to check out one
        // branch in two worktrees.
        git(repo_, {"worktree", "add", "-q", "--detach", preview_.string(), "main"});
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs git in dir and returns its output without trailing newlines. A failure is recorded but
    // does not stop the test, and gives "" if git could not be run. With empty output,
    // find_last_not_of returns npos, npos + 1 wraps to 0, and the result is "" as well.
    std::string git(const fs::path& dir, std::vector<std::string> args, long long when = 1000) {
        args.insert(args.begin(), "git");
        process::Options options;
        options.cwd = dir;
        // Git reads "@1000 +0000" as seconds since the epoch in UTC. Author and committer get the
        // same date, so the commits sort by the numbers given in SetUp.
        std::string date = "@" + std::to_string(when) + " +0000";
        // A fixed identity and no global or system configuration keep the commits independent of
        // the machine's git settings.
        options.set_env = {{"GIT_AUTHOR_NAME", "t"},           {"GIT_AUTHOR_EMAIL", "t@example.com"},
                           {"GIT_COMMITTER_NAME", "t"},        {"GIT_COMMITTER_EMAIL", "t@example.com"},
                           {"GIT_AUTHOR_DATE", date},          {"GIT_COMMITTER_DATE", date},
                           {"GIT_CONFIG_GLOBAL", "/dev/null"}, {"GIT_CONFIG_NOSYSTEM", "1"}};
        options.time_limit = 60s;
        auto r = process::run(args, options);
        EXPECT_TRUE(r.ok() && r->success()) << args[1] << ": " << (r.ok() ? r->err : r.error().message);
        return r.ok() ? r->out.substr(0, r->out.find_last_not_of('\n') + 1) : "";
    }
    void commit(const fs::path& dir, const std::string& message, long long when) {
        git(dir, {"add", "-A"}, when);
        git(dir, {"commit", "-q", "-m", message}, when);
    }
    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // Asks git for the short form instead of cutting the id, since git decides how many digits it
    // needs.
    std::string short_sha(const std::string& rev) { return git(repo_, {"rev-parse", "--short", rev}); }

    fs::path root_, repo_, preview_;
};

TEST_F(PreviewRepo, StateOfThePreviewWorktree) {
    git(repo_, {"branch", "alpha", "main"});  // on HEAD too, and listed before main
    auto state = git_state(preview_);
    ASSERT_TRUE(state.ok()) << state.error().message;
    EXPECT_TRUE(state->is_preview);
    EXPECT_EQ(state->head_sha, short_sha("main"));
    EXPECT_EQ(state->current_branch, "main");
    EXPECT_FALSE(state->dirty);
    std::vector<std::string> names;
    for (const auto& b : state->branches) names.push_back(b.name);
    // Newest commit first: docs at 3000, feat at 2000, then alpha and main, which share the commit
    // at 1000.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "docs");
    EXPECT_EQ(names[1], "feat");
    EXPECT_LT(std::find(names.begin(), names.end(), "alpha"), std::find(names.begin(), names.end(), "main"));
    EXPECT_EQ(state->branches[0].sha, short_sha("docs"));
    EXPECT_EQ(state->branches[0].subject, "docs only");
    EXPECT_EQ(state->branches[0].committed_at, 3000);

    // An untracked file is enough to make the worktree dirty.
    write(preview_ / "new.txt", "x");
    auto dirty = git_state(preview_);
    ASSERT_TRUE(dirty.ok());
    EXPECT_TRUE(dirty->dirty);

    // The main worktree answers too, as not the preview.
    auto main_state = git_state(repo_ / "src");
    ASSERT_TRUE(main_state.ok()) << main_state.error().message;
    EXPECT_FALSE(main_state->is_preview);
}

TEST_F(PreviewRepo, SwitchReportsWhetherTheNativeSourcesChanged) {
    // Each step starts from the commit the previous one left. Between main and docs only README
    // differs, and main to main changes nothing. Going to feat changes src/x.cpp, and leaving it
    // for docs changes that file back, which counts too.
    struct Step {
        const char* branch;
        bool native_changed;
    } steps[] = {{"docs", false}, {"main", false}, {"main", false}, {"feat", true}, {"docs", true}};
    for (const auto& step : steps) {
        auto r = switch_branch(preview_, step.branch);
        ASSERT_TRUE(r.ok()) << step.branch << ": " << r.error().message;
        EXPECT_EQ(r->native_changed, step.native_changed) << step.branch;
        EXPECT_EQ(r->new_sha, short_sha(step.branch));
        EXPECT_EQ(git(preview_, {"rev-parse", "HEAD"}), git(repo_, {"rev-parse", step.branch}));
    }
    // HEAD is detached now; the branch is still inferred from the commit.
    auto state = git_state(preview_);
    ASSERT_TRUE(state.ok());
    // Only docs points at this commit, so there is no choice between several branches.
    EXPECT_EQ(state->current_branch, "docs");
}

TEST_F(PreviewRepo, SwitchIsRefusedOutsideThePreviewWorktree) {
    // Same parent directory and a name that starts with _preview, so a check of the prefix alone
    // would let it through.
    auto other = repo_ / ".claude/worktrees/_preview2";
    git(repo_, {"worktree", "add", "-q", "--detach", other.string(), "main"});
    for (const auto& dir : {repo_, other}) {
        auto r = switch_branch(dir, "feat");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "当前不是预览 worktree，禁止切换");
    }
    EXPECT_EQ(git(repo_, {"rev-parse", "--abbrev-ref", "HEAD"}), "main");
}

TEST_F(PreviewRepo, BadBranchNamesAreRefusedBeforeAnyOtherCheck) {
    write(preview_ / "dirty.txt", "x");  // would fail the next check
    for (std::string name : {"", "-x", "a b", "a~1", "分支"}) {
        auto r = switch_branch(preview_, name);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "非法分支名: " + name);
    }
}

// There are eight changes, one modified file and seven new ones, and the message stops after five
// lines. Git lists tracked changes before untracked files, so README comes first.
TEST_F(PreviewRepo, UncommittedChangesListTheFirstFiveStatusLines) {
    for (int i = 1; i <= 7; ++i) write(preview_ / ("f" + std::to_string(i) + ".txt"), "x");
    write(preview_ / "README", "changed\n");
    auto r = switch_branch(preview_, "feat");
    ASSERT_FALSE(r.ok());
    // The trimmed output's first line loses its leading blank.
    EXPECT_EQ(r.error().message, "_preview 有未提交改动，请先去终端处理后再切换：\nM README\n?? f1.txt\n?? "
                                 "f2.txt\n?? f3.txt\n?? f4.txt");
    // The refused switch must leave HEAD where it was.
    EXPECT_EQ(git(preview_, {"rev-parse", "HEAD"}), git(repo_, {"rev-parse", "main"}));
}

TEST_F(PreviewRepo, AMissingBranchIsReported) {
    // All of these pass the check of characters. Git does not allow ".." in a branch name, so the
    // last two cannot exist and are reported as missing, not as malformed.
    for (std::string name : {"nope", "feat/nope", "..", "a..b"}) {
        auto r = switch_branch(preview_, name);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "分支不存在: " + name);
    }
}

TEST_F(PreviewRepo, OutsideARepositoryGitsOwnErrorIsTheAnswer) {
    auto plain = root_ / "plain";
    fs::create_directories(plain);
    ::setenv("GIT_CEILING_DIRECTORIES", root_.c_str(), 1);
    // The ceiling set above keeps git from finding a repository further up, should the temporary
    // directory lie inside one. Both calls run before it is unset, and the assertions come after,
    // so a failing one cannot leave the variable behind.
    auto state = git_state(plain);
    auto sw = switch_branch(plain, "main");
    ::unsetenv("GIT_CEILING_DIRECTORIES");
    ASSERT_FALSE(state.ok());
    ASSERT_FALSE(sw.ok());
    // Only the start is compared, because git's message goes on after these words.
    EXPECT_EQ(state.error().message.rfind("fatal: not a git repository", 0), 0u) << state.error().message;
    EXPECT_EQ(sw.error().message, state.error().message);
}

TEST_F(PreviewRepo, WithoutGitOnThePathBothCommandsSaySo) {
    // Copied into a string, since the pointer from getenv may not survive the setenv that follows.
    // The new PATH names a directory the fixture does not create, so no git can be found there.
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (root_ / "empty-bin").c_str(), 1);
    auto state = git_state(preview_);
    auto sw = switch_branch(preview_, "feat");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(state.ok());
    ASSERT_FALSE(sw.ok());
    EXPECT_EQ(state.error().message, "git 调用失败: No such file or directory");
    EXPECT_EQ(sw.error().message, "git 调用失败: No such file or directory");
}

// The commands work from the process's current directory.
class InDirectory {
public:
    // The old directory is stored in the initializer, before the body changes it. The current
    // directory belongs to the whole process, so it affects everything that resolves relative
    // paths meanwhile.
    explicit InDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

TEST_F(PreviewRepo, CommandsAnswerFromTheCurrentDirectory) {
    // Restored when the test body ends, which is before TearDown deletes the directory.
    InDirectory here(preview_);
    auto call = [](std::string_view name, Json args) {
        return app::run_command(*app::find_command(name), std::move(args), app::CommandContext{});
    };
    auto state = call("preview_git_state", Json::object());
    ASSERT_TRUE(state.ok()) << state.error().message;
    std::string main_sha = short_sha("main");
    // The keys keep this fixed order and are not sorted. The short ids come from git, so they are
    // spliced into the expected text.
    EXPECT_EQ(json::dump(std::get<Json>(*state)),
              R"({"isPreview":true,"headSha":")" + main_sha +
                  R"(","currentBranch":"main","dirty":false,"branches":[)" + R"({"name":"docs","sha":")" +
                  short_sha("docs") + R"(","subject":"docs only","committedAt":3000},)" +
                  R"({"name":"feat","sha":")" + short_sha("feat") +
                  R"(","subject":"feat: native","committedAt":2000},)" + R"({"name":"main","sha":")" +
                  main_sha + R"(","subject":"first","committedAt":1000}]})");
    // The worktree is still on main's commit, so moving to feat changes src/x.cpp and must report
    // a native change.
    auto sw = call("preview_switch", Json{{"branch", "feat"}});
    ASSERT_TRUE(sw.ok()) << sw.error().message;
    EXPECT_EQ(json::dump(std::get<Json>(*sw)),
              R"({"nativeChanged":true,"newSha":")" + short_sha("feat") + R"("})");
}

}  // namespace
}  // namespace vantle::preview

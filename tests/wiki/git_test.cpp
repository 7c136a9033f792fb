/*
 * Runs the page commands against real git repositories in temporary folders and checks history,
 * disk and stderr together. A write saves the page first and then goes through git init if needed,
 * add and commit; when a git step fails, the page stays saved and the answer carries a
 * historyError. Several tests turn on .git/index.lock, which is removed when no process uses it
 * and left alone when one may. The last two run a helper program that dies in the middle of a save
 * and follow what it leaves behind.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/git.hpp"
#include "support/process.hpp"
#include "wiki/folder.hpp"
#include "wiki/index_lock.hpp"
#include "wiki/listing.hpp"
#include "wiki/wiki_fixture.hpp"

namespace vantle::wiki {
namespace {

using json::Json;
using namespace testing;
using namespace std::chrono_literals;

class Commits : public ::testing::Test {
protected:
    Json args(std::string_view rel) const {
        return {{"root", root.path().string()}, {"rel", std::string(rel)}};
    }
    // Without a value the commit key is left out of the call, which is a different case from
    // false: a missing key commits, as the first test shows.
    Answer write(std::string_view rel, std::string content, std::optional<bool> commit) {
        Json a = args(rel);
        a["content"] = std::move(content);
        if (commit) a["commit"] = *commit;
        return call("wiki_write_file", a);
    }
    fs::path repo() const { return root.path(); }
    fs::path lock() const { return root / ".git/index.lock"; }
    // The whole line logged when a leftover lock is removed. Tests compare captured stderr with it
    // exactly, so any extra output fails them.
    std::string left_lock_line() const { return "[wiki] git 已移除无进程使用的 " + lock().string() + "\n"; }

    // Every page goes through a clean filter that takes far longer than a short time limit.
    void make_adding_slow() {
        // Git runs a clean filter while adding a file, so the delay hits git add and not git
        // commit. The attributes go under .git/info, where they do not turn up as a pending change
        // of their own.
        ASSERT_TRUE(run_git(repo(), {"config", "filter.slow.clean", "sleep 60; cat"}).ok());
        put(root / ".git/info/attributes", "*.md filter=slow\n");
    }
    // The filter stays configured, but without the attribute no file is sent through it.
    void make_adding_fast() { fs::remove(root / ".git/info/attributes"); }

    TempFolder root;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // An empty old_ means the variable was not set before, so it is removed again and not left
        // as an empty string.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(Commits, EachWriteCommitsUnlessToldNotToWithTheWikiIdentity) {
    ASSERT_TRUE(write("a.md", "one", std::nullopt).ok);
    EXPECT_EQ(commit_count(repo()), 1);
    // Author and committer are both compared, since git takes the two identities from separate
    // settings.
    EXPECT_EQ(git_out(repo(), {"log", "-1", "--format=%s|%an <%ae>|%cn <%ce>"}),
              "wiki: 更新 a.md|wiki <wiki@localhost>|wiki <wiki@localhost>");

    // With commit false the text reaches the disk but the count stays at 1; the wiki_commit that
    // follows records it under the same subject a direct write would use.
    ASSERT_TRUE(write("a.md", "two", false).ok);
    EXPECT_EQ(slurp(root / "a.md"), "two");
    EXPECT_EQ(commit_count(repo()), 1);
    ASSERT_TRUE(call("wiki_commit", args("a.md")).ok);
    EXPECT_EQ(commit_count(repo()), 2);
    EXPECT_EQ(last_subject(repo()), "wiki: 更新 a.md");

    Json created = args("b.md");
    created["content"] = "new";
    ASSERT_TRUE(call("wiki_create_file", created).ok);
    EXPECT_EQ(last_subject(repo()), "wiki: 新建 b.md");
    ASSERT_TRUE(write("b.md", "three", true).ok);
    EXPECT_EQ(last_subject(repo()), "wiki: 更新 b.md");
    ASSERT_TRUE(call("wiki_delete_file", args("b.md")).ok);
    EXPECT_EQ(last_subject(repo()), "wiki: 删除 b.md");
    // The five are a.md twice, then b.md created, updated and deleted; the save with commit false
    // added none.
    EXPECT_EQ(commit_count(repo()), 5);
}

TEST_F(Commits, ACommitWithoutRelRecordsEveryPendingChange) {
    // This first commit gives the next one a parent, so the final listing shows just the three
    // pending pages and not seen.md.
    ASSERT_TRUE(write("seen.md", "base", std::nullopt).ok);
    ASSERT_TRUE(write("a.md", "saved once", false).ok);
    ASSERT_TRUE(write("b.md", "saved twice", false).ok);
    put(root / "agent.md", "written by the outside agent");
    // A null rel means the whole folder: the file written outside the commands is taken in too,
    // and the subject names no page.
    ASSERT_TRUE(call("wiki_commit", {{"root", repo().string()}, {"rel", nullptr}}).ok);
    EXPECT_EQ(commit_count(repo()), 2);
    EXPECT_EQ(last_subject(repo()), "wiki: 更新");
    EXPECT_EQ(git_out(repo(), {"show", "--name-only", "--format=", "HEAD"}), "a.md\nagent.md\nb.md");
}

TEST_F(Commits, NothingToCommitIsOnlyLogged) {
    ASSERT_TRUE(write("a.md", "x", std::nullopt).ok);
    ::testing::internal::CaptureStderr();
    // Everything is already recorded, so git commit exits with a failure. That is logged, yet the
    // call succeeds, unlike a failed git add, which makes wiki_commit fail in the lock test below.
    auto a = call("wiki_commit", {{"root", repo().string()}});
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_EQ(log, "[wiki] git commit 跳过: git -c user.name=wiki -c user.email=wiki@localhost commit -m "
                   "wiki: 更新 失败\n");
}

TEST_F(Commits, WithoutGitEveryChangeStillSucceeds) {
    // With this PATH no git program can be found, so starting it fails before any repository
    // exists.
    ScopedEnv path("PATH", "/nonexistent");
    ::testing::internal::CaptureStderr();
    auto a = write("a.md", "kept", std::nullopt);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.text(), R"({"historyError":"git init: git 调用失败: No such file or directory"})");
    EXPECT_EQ(slurp(root / "a.md"), "kept");
    EXPECT_EQ(log, "[wiki] git init 跳过: git 调用失败: No such file or directory\n");

    // With a .git folder present init is passed over, which makes add the first step to fail and
    // the one named in the log.
    fs::create_directories(root / ".git");
    ::testing::internal::CaptureStderr();
    Json created = args("b.md");
    created["content"] = "new";
    EXPECT_TRUE(call("wiki_create_file", created).ok);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[wiki] git add 跳过: git 调用失败: No such file or directory\n");
}

TEST_F(Commits, TheHostsRepositoryAndIdentityVariablesAreIgnored) {
    // A second real repository, so that a GIT_DIR leaking through to the wiki's git would leave a
    // commit there for the last check to find. It is set up before the variables change.
    TempFolder other;
    ASSERT_TRUE(run_git(other.path(), {"init"}).ok());
    ScopedEnv dir("GIT_DIR", (other / ".git").c_str());
    ScopedEnv tree("GIT_WORK_TREE", other.path().c_str());
    ScopedEnv author("GIT_AUTHOR_NAME", "intruder");
    ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");
    ASSERT_TRUE(write("a.md", "x", std::nullopt).ok);
    EXPECT_TRUE(fs::is_directory(root / ".git"));
    EXPECT_EQ(git_out(repo(), {"log", "-1", "--format=%an|%s"}), "wiki|wiki: 更新 a.md");
    EXPECT_FALSE(run_git(other.path(), {"rev-parse", "HEAD"}).ok());  // still no commit there
}

TEST_F(Commits, AHungGitIsKilledAtTheTimeLimit) {
    ASSERT_TRUE(write("a.md", "x", std::nullopt).ok);
    const fs::path pid_file = root / ".git/hook.pid";
    // exec replaces the shell with sleep under the same process id, so the number in the file is
    // that of the process which has to die.
    put(root / ".git/hooks/pre-commit", "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 600\n");
    // Git skips a hook that is not executable, and the commit would then succeed at once.
    fs::permissions(root / ".git/hooks/pre-commit", fs::perms::owner_all);
    put(root / "b.md", "pending");

    // The hook would hold the commit for ten minutes: only the time limit ends it this soon,
    // as the log says.
    ::testing::internal::CaptureStderr();
    auto committed = git_commit(repo(), "wiki: 更新", 500ms);
    EXPECT_FALSE(committed.ok());
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[wiki] git commit 跳过: git -c user.name=wiki -c user.email=wiki@localhost commit -m "
                   "wiki: 更新 超时\n");

    // The hook went with it.
    pid_t hook = std::stoi(slurp(pid_file));
    bool gone = false;
    // Waits up to 200 times 10 ms, about two seconds. The process counts as gone when its stat
    // entry cannot be read or shows state Z, a killed process not yet collected by its parent; the
    // state follows the closing bracket of the name.
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream stat("/proc/" + std::to_string(hook) + "/stat");
        std::string line;
        gone = !std::getline(stat, line) || line.find(") Z") != std::string::npos;
        if (!gone) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(commit_count(repo()), 1);
}

// A git killed at its time limit leaves its index lock behind; the commits after it must
// not all fail on that lock.
TEST_F(Commits, HistoryResumesAfterAStepRanOutOfTime) {
    ASSERT_TRUE(write("a.md", "x", std::nullopt).ok);
    make_adding_slow();
    put(root / "b.md", "pending");
    ::testing::internal::CaptureStderr();
    // 300 ms is far below the filter's 60 seconds, so add is killed while it holds the index lock.
    // The log must show the timeout first and then the removal of that lock.
    auto committed = git_commit(repo(), "wiki: 更新", 300ms);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[wiki] git add 跳过: git add -A 超时\n" + left_lock_line());
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error().message, "git add: git add -A 超时");
    EXPECT_FALSE(fs::exists(lock()));

    make_adding_fast();
    ASSERT_TRUE(write("c.md", "y", std::nullopt).ok);
    EXPECT_EQ(commit_count(repo()), 2);
    // Writing c.md also records b.md, which the timed-out attempt left pending, so nothing is lost
    // from history.
    EXPECT_EQ(git_out(repo(), {"show", "--name-only", "--format=", "HEAD"}), "b.md\nc.md");
}

// A lock that a process which ended left behind (a crashed git of another program, or
// ours from an earlier run): nobody uses it, so it goes and the commit goes through.
TEST_F(Commits, ALockNoProcessUsesIsRemovedAndTheCommitGoesThrough) {
    ASSERT_TRUE(write("a.md", "x", std::nullopt).ok);
    put(lock(), "");
    ::testing::internal::CaptureStderr();
    auto answer = write("b.md", "y", std::nullopt);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), left_lock_line());
    // A plain null means there is no historyError: the lock was removed before it could make a git
    // step fail.
    EXPECT_EQ(answer.text(), "null");
    EXPECT_FALSE(fs::exists(lock()));
    EXPECT_EQ(commit_count(repo()), 2);
}

// A process that may be using the lock: it stays, the page hears that history was not
// recorded, and the first commit after the process ended records everything.
TEST_F(Commits, ALockInUseStaysAndHistoryResumesOnceItIsReleased) {
    ASSERT_TRUE(write("a.md", "x", std::nullopt).ok);
    TempFolder elsewhere;
    const fs::path hold = elsewhere / "hold";
    const std::string wait = "while [ -e '" + hold.string() + "' ]; do sleep 0.02; done";
    // Stands in for a git: its process is named git, and it ends once hold is gone.
    const fs::path fake_git = elsewhere / "bin/git";
    put(fake_git, "#!/bin/sh\n" + wait + "\n");
    fs::permissions(fake_git, fs::perms::owner_all);
    // The hold file is created before the thread starts, so the waiting loop cannot end early. The
    // thread owns its arguments and returns only when the process ends, so hold has to be removed
    // before join; the 60 second limit ends a process that is never released.
    auto start_holder = [&](std::vector<std::string> argv, fs::path cwd,
                            std::vector<std::pair<std::string, std::string>> env) {
        put(hold, "");
        return std::thread([argv = std::move(argv), cwd = std::move(cwd), env = std::move(env)] {
            process::Options options;
            options.cwd = cwd;
            options.set_env = env;
            options.time_limit = 60s;
            EXPECT_TRUE(process::run(argv, options).ok());
        });
    };
    struct Holder {
        std::string what;
        std::vector<std::string> argv;
        fs::path cwd;
        std::vector<std::pair<std::string, std::string>> env;
    };
    fs::create_directories(repo() / "questions");
    // Each holder is tied to the repository in one way only: an open descriptor, a working
    // directory below the root, a -C argument, or GIT_DIR in its environment. The first runs in /
    // and is a plain sh, so the open file alone must count. The append redirection opens the lock
    // without emptying it.
    const std::vector<Holder> holders = {
        {"a process with the lock open", {"sh", "-c", "exec 3>>'" + lock().string() + "'; " + wait}, "/", {}},
        {"a git working in the folder", {fake_git.string()}, repo() / "questions", {}},
        {"a git naming the folder", {fake_git.string(), "-C", repo().string()}, elsewhere.path(), {}},
        {"a git given the repository",
         {fake_git.string()},
         elsewhere.path(),
         {{"GIT_DIR", (repo() / ".git").string()}}},
    };
    int page = 0;
    for (const auto& h : holders) {
        SCOPED_TRACE(h.what);
        put(lock(), "");
        std::thread holding = start_holder(h.argv, h.cwd, h.env);
        // The process needs a moment to start and become visible; this waits up to 1000 times 10
        // ms, about ten seconds.
        for (int i = 0; i < 1000 && !index_lock_in_use(lock(), repo()); ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(index_lock_in_use(lock(), repo()));

        // A new page for each holder, so the commit made after the release can be checked to
        // contain exactly that page.
        const std::string rel = "p" + std::to_string(page++) + ".md";
        ::testing::internal::CaptureStderr();
        auto written = write(rel, "pending", std::nullopt);
        // The two commands report the same trouble differently: the write succeeds with a
        // historyError because the page was saved, while wiki_commit, which has nothing else to
        // offer, fails.
        auto committed = call("wiki_commit", {{"root", repo().string()}, {"rel", nullptr}});
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(written.ok);
        EXPECT_TRUE(fs::exists(root / rel));
        EXPECT_TRUE(written.text().starts_with(R"({"historyError":"git add: )")) << written.text();
        EXPECT_NE(written.text().find("index.lock"), std::string::npos) << written.text();
        EXPECT_FALSE(committed.ok);
        EXPECT_TRUE(committed.error.starts_with("git add: ")) << committed.error;
        EXPECT_TRUE(log.starts_with("[wiki] git add 跳过: ")) << log;
        EXPECT_TRUE(fs::exists(lock()));

        fs::remove(hold);
        // Joining first makes sure the process has ended; otherwise the next commit could still
        // find the lock in use.
        holding.join();
        // Left behind by a process that has ended: the next commit removes it.
        ::testing::internal::CaptureStderr();
        committed = call("wiki_commit", {{"root", repo().string()}, {"rel", nullptr}});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), left_lock_line());
        EXPECT_TRUE(committed.ok) << committed.error;
        EXPECT_EQ(git_out(repo(), {"show", "--name-only", "--format=", "HEAD"}), rel);
    }
    // A git working in another folder does not keep this repository's lock.
    put(lock(), "");
    std::thread other = start_holder({fake_git.string()}, elsewhere.path(), {});
    for (int i = 0; i < 1000 && !fs::exists(hold); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(index_lock_in_use(lock(), repo()));
    fs::remove(hold);
    other.join();
}

TEST_F(Commits, ConcurrentCommitsNeverFightOverTheIndex) {
    // The repository is created before the threads start, so they compete over add and commit and
    // not over init.
    ASSERT_TRUE(write("base.md", "x", std::nullopt).ok);
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> writers;
    for (int i = 0; i < 6; ++i)
        writers.emplace_back([&, i] { write("page" + std::to_string(i) + ".md", "text", true); });
    for (auto& t : writers) t.join();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("index.lock"), std::string::npos) << log;
    // An empty status proves that all six pages were recorded. The number of commits is left open,
    // since one commit may take in pages that other threads have just saved.
    EXPECT_EQ(git_out(repo(), {"status", "--porcelain"}), "");
}

TEST(AtomicSave, ACrashInTheMiddleOfASaveLeavesTheOldPageWhole) {
    TempFolder root;
    const std::string old(300 * 1024, 'o');
    put(root / "page.md", old);
    auto outcome =
        process::run({std::string(VANTLE_BINARY_DIR) + "/test-programs/wiki_crash_write",
                      root.path().string(), "page.md", std::to_string(4 << 20), std::to_string(1 << 20)});
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    ASSERT_EQ(outcome->term_signal, SIGXFSZ) << outcome->out;
    // Comparing inside EXPECT_TRUE keeps a failure from printing 300 KiB of text.
    EXPECT_TRUE(slurp(root / "page.md") == old);
    // What the crash left behind is hidden from the listing, and the next save goes through.
    auto entries = list_tree(root.path().string());
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].rel_path, "page.md");
    ASSERT_TRUE(write_file(root.path().string(), "page.md", "new", false).ok());
    EXPECT_EQ(slurp(root / "page.md"), "new");
}

// What a crashed save left never enters history, whoever adds (the outside agent too), and
// goes when the folder is next listed; one that history already holds leaves it then.
TEST(AtomicSave, WhatACrashedSaveLeftNeverEntersHistory) {
    TempFolder root;
    // The name carries the id of a process that does not exist, so the file counts as left by a
    // save that is over. Plain git commits it below, before any exclusion has been written, which
    // puts it into history.
    const std::string old_leftover = ".page-write-" + std::to_string(unused_pid()) + "-7.tmp";
    put(root / old_leftover, "from before");
    ASSERT_TRUE(run_git(root.path(), {"init"}).ok());
    ASSERT_TRUE(run_git(root.path(), {"add", "-A"}).ok());
    ASSERT_TRUE(
        run_git(root.path(), {"-c", "user.name=t", "-c", "user.email=t@localhost", "commit", "-m", "old"})
            .ok());

    put(root / "page.md", "old");
    auto outcome =
        process::run({std::string(VANTLE_BINARY_DIR) + "/test-programs/wiki_crash_write",
                      root.path().string(), "page.md", std::to_string(4 << 20), std::to_string(1 << 20)});
    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    ASSERT_EQ(outcome->term_signal, SIGXFSZ) << outcome->out;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(root.path()))
        if (e.path().filename().string().starts_with(".page-write-")) left.push_back(e.path().filename());
    // The old file and the one the crashed program has just left.
    ASSERT_EQ(left.size(), 2u);

    const Json commit_args = {{"root", root.path().string()}};
    ASSERT_TRUE(call("wiki_commit", commit_args).ok);
    // An exclusion has no effect on files git already tracks, so the old leftover stays listed
    // while the new one never gets in.
    EXPECT_EQ(git_out(root.path(), {"ls-files"}), old_leftover + "\npage.md");
    put(root / "other.md", "by the agent");
    // This add is made without the wiki's commands. It skips the new leftover as well because the
    // exclusion lies in the repository's own .git/info/exclude, which any git working there reads.
    ASSERT_TRUE(run_git(root.path(), {"add", "-A"}).ok());
    EXPECT_EQ(git_out(root.path(), {"ls-files"}), old_leftover + "\nother.md\npage.md");

    ::testing::internal::CaptureStderr();
    // Listing deletes both leftovers from disk. For the tracked one that is a pending deletion,
    // which the next wiki_commit records, and so it leaves the index.
    ASSERT_TRUE(list_tree(root.path().string()).ok());
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const auto& name : left) {
        EXPECT_FALSE(fs::exists(root / name)) << name;
        EXPECT_NE(log.find("[wiki] 已移除中断的保存留下的临时文件 " + name + "\n"), std::string::npos) << log;
    }
    ASSERT_TRUE(call("wiki_commit", commit_args).ok);
    EXPECT_EQ(git_out(root.path(), {"ls-files"}), "other.md\npage.md");
    EXPECT_EQ(git_out(root.path(), {"status", "--porcelain"}), "");
    // The exclusion is written once, however often the folder is committed.
    const std::string exclude = slurp(root / ".git/info/exclude");
    // Searching from the front and from the back gives the same position when the pattern stands
    // there once; a second copy from a later commit would make them differ.
    EXPECT_EQ(exclude.find(".page-write-*.tmp\n"), exclude.rfind(".page-write-*.tmp\n"));
    EXPECT_NE(exclude.find(".topic-write-*.tmp\n"), std::string::npos);
}

}  // namespace
}  // namespace vantle::wiki

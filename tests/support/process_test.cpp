#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>

#include "fakes/temp_dir.hpp"
#include "support/process.hpp"

namespace vantle::process {
namespace {

using namespace std::chrono_literals;

Options limited(std::chrono::milliseconds limit) {
    Options o;
    o.time_limit = limit;
    return o;
}

// True once pid is gone or only a zombie waiting for its new parent.
bool ended_soon(pid_t pid) {
    for (int i = 0; i < 200; ++i) {
        if (::kill(pid, 0) != 0) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

Outcome must_run(const std::vector<std::string>& argv, const Options& options = {}) {
    auto r = run(argv, options);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : Outcome{};
}

TEST(Process, CapturesBothStreamsAndTheExitCode) {
    auto o = must_run({"sh", "-c", "printf 'out\\n'; printf 'err' >&2; exit 3"});
    EXPECT_EQ(o.out, "out\n");
    EXPECT_EQ(o.err, "err");
    EXPECT_EQ(o.exit_code, 3);
    EXPECT_FALSE(o.term_signal);
    EXPECT_FALSE(o.success());
    EXPECT_TRUE(must_run({"true"}).success());
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    // No shell in between: quotes, globs and separators are plain text.
    std::vector<std::string> argv{"printf", "%s|", "a b", "*", "$HOME", "; rm -rf x", ""};
    EXPECT_EQ(must_run(argv).out, "a b|*|$HOME|; rm -rf x||");
}

TEST(Process, DrainsLargeOutputOnBothStreamsWithoutBlocking) {
    // Far more than a pipe buffer on stderr before stdout is written at all.
    auto o = must_run({"sh", "-c", "head -c 3000000 /dev/zero >&2; head -c 2000000 /dev/zero"}, limited(30s));
    EXPECT_FALSE(o.timed_out);
    EXPECT_EQ(o.err.size(), 3000000u);
    EXPECT_EQ(o.out.size(), 2000000u);
}

TEST(Process, StdinIsAtEndOfFile) {
    auto o = must_run({"sh", "-c", "if read line; then echo got; else echo eof; fi"}, limited(10s));
    EXPECT_EQ(o.out, "eof\n");
}

TEST(Process, RunsInTheGivenDirectoryWithTheEditedEnvironment) {
    auto dir = std::filesystem::canonical(std::filesystem::temp_directory_path());
    setenv("VANTLE_PROCESS_TEST_DROP", "1", 1);
    setenv("VANTLE_PROCESS_TEST_KEEP", "kept", 1);
    setenv("VANTLE_PROCESS_TEST_SET", "old", 1);
    Options options;
    options.cwd = dir;
    options.unset_env = {"VANTLE_PROCESS_TEST_DROP"};
    options.set_env = {{"VANTLE_PROCESS_TEST_SET", "new"}, {"VANTLE_PROCESS_TEST_ADD", "added"}};
    auto o = must_run(
        {"sh", "-c",
         "pwd; echo ${VANTLE_PROCESS_TEST_DROP-unset} $VANTLE_PROCESS_TEST_KEEP $VANTLE_PROCESS_TEST_SET "
         "$VANTLE_PROCESS_TEST_ADD; env | grep -c '^VANTLE_PROCESS_TEST_SET='"},
        options);
    EXPECT_EQ(o.out, dir.string() + "\nunset kept new added\n1\n");
}

TEST(Process, AProgramThatCannotStartIsAnError) {
    auto r = run({"vantle-no-such-program"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "No such file or directory");
    Options elsewhere;
    elsewhere.cwd = "/nonexistent/vantle";
    auto missing_dir = run({"true"}, elsewhere);
    ASSERT_FALSE(missing_dir.ok());
    EXPECT_FALSE(run({}).ok());
}

TEST(Process, ReportsTheSignalThatEndedTheChild) {
    auto o = must_run({"sh", "-c", "kill -TERM $$"});
    EXPECT_FALSE(o.exit_code);
    EXPECT_EQ(o.term_signal, SIGTERM);
    EXPECT_FALSE(o.success());
}

TEST(Process, TimeLimitEndsTheWholeProcessGroup) {
    // The background child inherits the pipes; killing only the shell would leave the read
    // waiting for it until it ends by itself, which it marks in a file. The limit leaves a
    // loaded machine time to print the pid first.
    fakes::TempDir folder;
    const std::string mark = (folder / "ended").string();
    auto o = must_run({"sh", "-c", "(sleep 30; touch '" + mark + "') & echo $!; sleep 30"}, limited(2s));
    EXPECT_TRUE(o.timed_out);
    EXPECT_EQ(o.term_signal, SIGKILL);
    ASSERT_FALSE(o.out.empty());
    EXPECT_TRUE(ended_soon(std::stoi(o.out))) << "the background child survived";
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the background child ended by itself";
}

}  // namespace
}  // namespace vantle::process

/*
 * Checks list_tree against real folders on disk, and checks that both list_tree and seed clear the
 * leftovers of interrupted saves. The tests build a tree with put and symlinks, run the function,
 * and compare relative paths, names and times. Paths go through rels, which sorts them, so the
 * check on order reads the raw entries instead. The leftover test feeds one table of file names to
 * both functions and reads the captured stderr as well as the disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "wiki/listing.hpp"
#include "wiki/seed.hpp"
#include "wiki/wiki_fixture.hpp"

namespace vantle::wiki {
namespace {

using namespace testing;

// Access and modification time get the same value. ASSERT_EQ returns from this helper alone: after
// a failure the calling test is marked failed but runs on.
void set_mtime(const fs::path& p, time_t seconds, long nanos) {
    timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// A failed listing is recorded and then yields an empty vector, so the caller's own comparisons
// still run.
std::vector<WikiEntry> listed(const fs::path& root) {
    auto r = list_tree(root.string());
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : std::vector<WikiEntry>{};
}

// Folders get a trailing slash, so a folder and a page of the same name cannot be confused in the
// expected lists.
std::vector<std::string> rels(std::vector<WikiEntry> entries) {
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(e.rel_path + (e.is_dir ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// The pointer goes into entries and lasts as long as that vector does, unchanged. Folders are
// looked up without the slash that rels adds.
const WikiEntry* find(const std::vector<WikiEntry>& entries, std::string_view rel) {
    for (const auto& e : entries)
        if (e.rel_path == rel) return &e;
    return nullptr;
}

TEST(Listing, EntersEightLevelsAndListsTheEighthWithoutItsContents) {
    TempFolder root;
    fs::path dir = root.path();
    put(dir / "page.md", "0");
    // Level 9 is one deeper than the listing should show, so a limit that is off by one in either
    // direction changes the result.
    for (int level = 1; level <= 9; ++level) {
        dir /= "d" + std::to_string(level);
        put(dir / "page.md", std::to_string(level));
    }
    auto entries = listed(root.path());
    std::vector<std::string> expected = {"page.md"};
    std::string prefix;
    for (int level = 1; level <= 8; ++level) {
        prefix += "d" + std::to_string(level);
        expected.push_back(prefix + "/");
        // d8 is expected as a folder, its page is not: 1 root page, 8 folders and 7 pages make 16
        // entries.
        if (level <= 7) expected.push_back(prefix + "/page.md");
        prefix += "/";
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rels(entries), expected);

    // A folder comes before what is in it.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto slash = entries[i].rel_path.rfind('/');
        if (slash == std::string::npos) continue;
        auto parent = entries[i].rel_path.substr(0, slash);
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const WikiEntry& e) { return e.rel_path == parent; });
        // Must be fatal, since the position of end() would mean nothing in the next comparison.
        ASSERT_NE(it, entries.end());
        EXPECT_LT(it - entries.begin(), std::ptrdiff_t(i)) << entries[i].rel_path;
    }
}

TEST(Listing, ShowsPagesAndTopicDocumentsUnderTheirPageNames) {
    TempFolder root, outside;
    // Topic documents stand in for their pages; other files, hidden names and files that
    // are no pages stay out.
    for (std::string rel : {"questions/a.md", "questions/a.tiptap.json", "questions/b.tiptap.json",
                            "questions/sub/c.tiptap.json", "questions/E.MD", "questions/E.tiptap.json",
                            "questions/only.md", "sources/s.tiptap.json", "sources/s.md", "sources/notes.txt",
                            "sources/.gitkeep", ".hidden/inside.md", "assets/pic.png", "bad\xff.md"})
        put(root / rel, "text of " + rel);
    put(outside / "elsewhere/x.md", "outside");
    fs::create_directory_symlink(outside / "elsewhere", root / "linked");
    fs::create_symlink(root / "sources/s.md", root / "alias.md");
    // Deliberately far from the time of a.tiptap.json, so the check on a.md below shows which of
    // the two files supplied it.
    set_mtime(root / "questions/a.md", 1000, 0);
    set_mtime(root / "questions/a.tiptap.json", 1700000000, 987654321);
    // sources/s.md keeps this time although s.tiptap.json lies beside it: in sources the document
    // does not replace the page.
    set_mtime(root / "sources/s.md", -5, 0);

    auto entries = listed(root.path());
    // The byte 0xFF is not valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD. The linked
    // folder is left out, the link to a file is kept, and assets is listed although its one file
    // is not.
    EXPECT_EQ(rels(entries), (std::vector<std::string>{
                                 "alias.md", "assets/", "bad\xEF\xBF\xBD.md", "questions/", "questions/E.md",
                                 "questions/a.md", "questions/b.md", "questions/only.md", "questions/sub/",
                                 "questions/sub/c.md", "sources/", "sources/s.md"}));
    const WikiEntry* a = find(entries, "questions/a.md");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "a.md");
    // 1700000000 s and 987654321 ns give 1700000000987 ms, the rest being cut off.
    EXPECT_EQ(a->mtime_ms, 1700000000987u);
    EXPECT_EQ(find(entries, "sources/s.md")->mtime_ms, std::nullopt);  // before the epoch
    EXPECT_EQ(find(entries, "alias.md")->mtime_ms, std::nullopt);      // follows the link
    EXPECT_EQ(find(entries, "questions")->mtime_ms, std::nullopt);
    EXPECT_EQ(find(entries, "bad\xEF\xBF\xBD.md")->name, "bad\xEF\xBF\xBD.md");

    // Pins the key order and shows that a missing time is written as null, not dropped.
    auto j = json::dump(to_json({*a, *find(entries, "questions")}));
    EXPECT_EQ(j, R"([{"relPath":"questions/a.md","name":"a.md","isDir":false,"mtimeMs":1700000000987},)"
                 R"({"relPath":"questions","name":"questions","isDir":true,"mtimeMs":null}])");
}

// A live process of another program, ended when this goes.
class Sleeper {
public:
    Sleeper() {
        char sleep[] = "sleep", seconds[] = "60";
        // posix_spawnp takes pointers to non-const char, hence the local arrays instead of string
        // literals.
        char* argv[] = {sleep, seconds, nullptr};
        if (::posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~Sleeper() {
        // kill with pid 0 would signal the test's whole process group, so a failed spawn must stop
        // here. The waitpid after the kill reaps the child.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// Listing and seeding clear the temporary files of saves that were cut short, and only those:
// a save still in progress (this process's own) and anything not named like ours stay.
TEST(Listing, ListingAndSeedingRemoveOnlyWhatInterruptedSavesLeft) {
    // Has to live until both runs are over, so that its process id stays in use throughout.
    Sleeper other_program;
    ASSERT_GT(other_program.pid(), 0);
    const std::string gone = std::to_string(unused_pid());
    const std::string self = std::to_string(::getpid());
    const std::string reused = std::to_string(other_program.pid());
    // Each path is paired with whether it must go. A live process id does not save a file when it
    // belongs to another program. The kept names break the pattern one piece at a time: extra
    // suffix, missing or empty counter, non-numeric or negative id, other prefix, hidden folder.
    const std::pair<std::string, bool> cases[] = {
        {".page-write-" + gone + "-0.tmp", true},
        {"questions/.topic-write-" + gone + "-12.tmp", true},
        {"sources/deeper/.page-write-" + reused + "-3.tmp", true},
        {".page-write-" + self + "-900000.tmp", false},
        {"questions/.topic-write-" + self + "-900001.tmp", false},
        {".page-write-" + gone + "-0.tmp.bak", false},
        {".page-write-" + gone + ".tmp", false},
        {".page-write-" + gone + "-.tmp", false},
        {".page-write-x-0.tmp", false},
        {".page-write--1-0.tmp", false},
        {".other-write-" + gone + "-0.tmp", false},
        {".hidden/.page-write-" + gone + "-0.tmp", false},
    };
    const std::pair<const char*, std::function<bool(const fs::path&)>> ways[] = {
        {"list", [](const fs::path& r) { return list_tree(r.string()).ok(); }},
        {"seed", [](const fs::path& r) { return seed(r.string()).ok(); }},
    };
    for (const auto& [way, run] : ways) {
        // A new root for each way, because the first run deletes the files the second one needs.
        TempFolder root;
        for (const auto& [rel, removed] : cases) put(root / rel, "partial save");
        // A folder whose name fits the pattern must survive.
        fs::create_directories(root / (".page-write-" + gone + "-1.tmp"));
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(run(root.path())) << way;
        const std::string log = ::testing::internal::GetCapturedStderr();
        for (const auto& [rel, removed] : cases) {
            EXPECT_EQ(fs::exists(root / rel), !removed) << way << " " << rel;
            // The text before the path and the line break after it make the match exact, so a
            // longer path or a .bak name cannot satisfy it.
            EXPECT_EQ(log.find("临时文件 " + rel + "\n") != std::string::npos, removed) << way << " " << rel;
        }
        EXPECT_TRUE(fs::is_directory(root / (".page-write-" + gone + "-1.tmp"))) << way;
    }
}

}  // namespace
}  // namespace vantle::wiki

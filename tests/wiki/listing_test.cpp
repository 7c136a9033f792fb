#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "wiki/listing.hpp"
#include "wiki/wiki_fixture.hpp"

namespace vantle::wiki {
namespace {

using namespace testing;

void set_mtime(const fs::path& p, time_t seconds, long nanos) {
    timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

std::vector<WikiEntry> listed(const fs::path& root) {
    auto r = list_tree(root.string());
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : std::vector<WikiEntry>{};
}

std::vector<std::string> rels(std::vector<WikiEntry> entries) {
    std::vector<std::string> out;
    for (auto& e : entries) out.push_back(e.rel_path + (e.is_dir ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

const WikiEntry* find(const std::vector<WikiEntry>& entries, std::string_view rel) {
    for (const auto& e : entries)
        if (e.rel_path == rel) return &e;
    return nullptr;
}

TEST(Listing, EntersEightLevelsAndListsTheEighthWithoutItsContents) {
    TempFolder root;
    fs::path dir = root.path();
    put(dir / "page.md", "0");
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
    set_mtime(root / "questions/a.md", 1000, 0);
    set_mtime(root / "questions/a.tiptap.json", 1700000000, 987654321);
    set_mtime(root / "sources/s.md", -5, 0);

    auto entries = listed(root.path());
    EXPECT_EQ(rels(entries), (std::vector<std::string>{
                                 "alias.md", "assets/", "bad\xEF\xBF\xBD.md", "questions/", "questions/E.md",
                                 "questions/a.md", "questions/b.md", "questions/only.md", "questions/sub/",
                                 "questions/sub/c.md", "sources/", "sources/s.md"}));
    const WikiEntry* a = find(entries, "questions/a.md");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "a.md");
    EXPECT_EQ(a->mtime_ms, 1700000000987u);
    EXPECT_EQ(find(entries, "sources/s.md")->mtime_ms, std::nullopt);  // before the epoch
    EXPECT_EQ(find(entries, "alias.md")->mtime_ms, std::nullopt);      // follows the link
    EXPECT_EQ(find(entries, "questions")->mtime_ms, std::nullopt);
    EXPECT_EQ(find(entries, "bad\xEF\xBF\xBD.md")->name, "bad\xEF\xBF\xBD.md");

    auto j = json::dump(to_json({*a, *find(entries, "questions")}));
    EXPECT_EQ(j, R"([{"relPath":"questions/a.md","name":"a.md","isDir":false,"mtimeMs":1700000000987},)"
                 R"({"relPath":"questions","name":"questions","isDir":true,"mtimeMs":null}])");
}

}  // namespace
}  // namespace vantle::wiki

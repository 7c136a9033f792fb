/*
 * Checks which paths a ScopeStore admits, on a real directory tree with real symbolic links, and
 * which bytes of a file a range header selects. The fixture builds the tree and configures one
 * store with patterns for two separate kinds of scope, Fs and Asset. Tests then widen a scope or
 * choose a folder, which the store keeps in persisted-scope.json. A second store on the same file
 * plays the restarted program: configure() sets its patterns, and load() must follow before stored
 * entries count. The last two tests need no tree, since they call free functions on made-up paths.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>

#include "bridges/file_serving.hpp"
#include "bridges/path_scope.hpp"
#include "bridges/scope_store.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::bridges {
namespace {

namespace fs = std::filesystem;

// A temporary tree: home/ (in the file scope), data/ with article_images/ (in the asset
// scope), and outside/ (in neither).
class ScopeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The root has to be canonical because check() answers resolved paths. If the temporary
        // folder itself were reached through a link, comparing an answer with p() would fail
        // although the store was right.
        root_ = fs::canonical(tmp_.path());
        for (const char* d : {"home/books", "data/app/article_images", "cache/app", "outside/secret"})
            fs::create_directories(root_ / d);
        write("outside/secret/key.txt");
        write("home/books/a.epub");
        write("data/app/article_images/x.png");
        // The order is app data, app cache, home, matching $APPDATA, $APPCACHE and $HOME in the
        // patterns below.
        dirs_ = {root_ / "data/app", root_ / "cache/app", root_ / "home"};
        // The first pattern list is for Fs and the second for Asset. Article images fall under
        // both, while home falls under Fs alone, which lets the tests tell the two scopes apart.
        ASSERT_TRUE(store_
                        .configure({"$APPDATA/**", "$APPCACHE/**", "$HOME/**"},
                                   {"$APPDATA/article_images/**", "$APPDATA/canvas_media/**"}, dirs_,
                                   scope_file())
                        .ok());
    }
    fs::path p(const std::string& rel) const { return root_ / rel; }
    fs::path scope_file() const { return root_ / "data/app/persisted-scope.json"; }
    // The stream is a temporary, so the file is flushed and closed when the statement ends. It
    // creates no folders: the parent of rel must exist already.
    void write(const std::string& rel, const std::string& text = "x") { std::ofstream(root_ / rel) << text; }
    bool fs_ok(const std::string& path) const { return store_.check(ScopeKind::Fs, path).ok(); }
    bool asset_ok(const std::string& path) const { return store_.check(ScopeKind::Asset, path).ok(); }

    // Declared first and so destroyed last: the store is gone before the temporary folder's
    // destructor runs.
    fakes::TempDir tmp_;
    fs::path root_;
    ScopeDirs dirs_;
    ScopeStore store_;
};

// Each link or ".." below is judged by where it really ends, not by how the path is spelled. The
// table holds both directions, so a store that refused every link would fail as well.
TEST_F(ScopeFixture, LinksAndDotDotCannotLeadOutOfTheScope) {
    fs::create_symlink(p("outside/secret"), p("home/books/escape"));
    fs::create_symlink(p("outside/secret/key.txt"), p("home/key-link.txt"));
    fs::create_symlink(p("outside/new.txt"), p("home/dangling.txt"));  // points at a file not yet there
    // A relative target counts from the link's own folder: three steps up from
    // data/app/article_images is the root, so this ends at outside/secret/key.txt.
    fs::create_symlink("../../../outside/secret/key.txt", p("data/app/article_images/relative.png"));
    fs::create_symlink(p("home/books"), p("outside/into-home"));
    struct Case {
        std::string path;
        bool allowed;
    };
    // Existing and missing targets are mixed because a path to be created must be judged too. In
    // home/missing/../../outside/secret/key.txt the folder "missing" does not exist, yet the two
    // ".." still have to be applied, giving outside/secret/key.txt. The last path has an explicit
    // length of 8, which keeps the NUL byte and the "b" after it in the string.
    const Case cases[] = {
        {p("home/books/a.epub"), true},
        {p("home/books/not-yet.txt"), true},  // a new file inside the scope
        {p("home/new/deeper/file.txt"), true},
        {p("home"), true},
        {p("outside/secret/key.txt"), false},
        {p("home/books/escape/key.txt"), false},
        {p("home/key-link.txt"), false},
        {p("home/dangling.txt"), false},  // writing through it would create outside/new.txt
        {p("home/../outside/secret/key.txt"), false},
        {p("home/books/../../outside/secret/key.txt"), false},
        {p("home/missing/../../outside/secret/key.txt"), false},
        {p("home/books/escape/../new.txt"), false},  // ".." after a link is taken physically: outside/new.txt
        {p("outside/into-home/a.epub"), true},       // a link into the scope is fine
        {p("home2/books"), false},                   // a sibling sharing the prefix
        {"relative/path.txt", false},
        {std::string("/tmp/a\0b", 8), false},
    };
    for (const auto& c : cases) EXPECT_EQ(fs_ok(c.path), c.allowed) << c.path;

    EXPECT_TRUE(asset_ok(p("data/app/article_images/x.png")));
    EXPECT_FALSE(asset_ok(p("data/app/article_images/relative.png")));
    EXPECT_FALSE(asset_ok(p("home/books/a.epub")));
    // This resolves to data/app/other.png, which the Fs patterns cover but the Asset patterns,
    // limited to two subfolders, do not.
    EXPECT_FALSE(asset_ok(p("data/app/article_images/../other.png")));

    // The operation works on the resolved path, never on the link.
    auto resolved = store_.check(ScopeKind::Fs, p("outside/into-home/a.epub"));
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(*resolved, p("home/books/a.epub"));
}

// The folders and files here are really named "*", "[ab]" and "?.mp3". Read as patterns, those
// names would also match outside/secret, outside/a and outside/b.mp3, so the refusals below show
// that a widening is compared as plain text.
TEST_F(ScopeFixture, WideningsAreLiteralPathsEvenWithGlobCharacters) {
    fs::create_directories(p("outside/*"));
    fs::create_directories(p("outside/[ab]"));
    fs::create_directories(p("outside/a"));
    write("outside/*/in.txt");
    write("outside/a/in.txt");
    write("outside/[ab]/in.txt");
    write("outside/b.mp3");
    write("outside/c.mp3");
    write("outside/?.mp3");
    // The last argument says whether the widening is recursive: true covers a folder and what lies
    // below it, false covers one file.
    ASSERT_TRUE(store_.allow(ScopeKind::Fs, p("outside/*"), true).ok());
    ASSERT_TRUE(store_.allow(ScopeKind::Fs, p("outside/[ab]"), true).ok());
    ASSERT_TRUE(store_.allow(ScopeKind::Asset, p("outside/?.mp3"), false).ok());
    EXPECT_TRUE(fs_ok(p("outside/*/in.txt")));
    EXPECT_TRUE(fs_ok(p("outside/[ab]/in.txt")));
    EXPECT_FALSE(fs_ok(p("outside/a/in.txt")));
    EXPECT_FALSE(fs_ok(p("outside/secret/key.txt")));
    EXPECT_TRUE(asset_ok(p("outside/?.mp3")));
    EXPECT_FALSE(asset_ok(p("outside/b.mp3")));
    // A file widening does not admit what lies beside or below it.
    EXPECT_FALSE(asset_ok(p("outside/?.mp3/x")));
    EXPECT_FALSE(fs_ok(p("outside/?.mp3")));  // the asset scope's widening is its own
}

// Runs through the life of the stored file: written by allow(), read by a new store, read after
// the disk has changed under it, and read when its text is unusable.
TEST_F(ScopeFixture, WideningsSurviveARestartAndADamagedFileIsIgnored) {
    write("outside/song.mp3");
    ASSERT_TRUE(store_.allow(ScopeKind::Asset, p("outside/song.mp3"), false).ok());
    ASSERT_TRUE(store_.allow(ScopeKind::Fs, p("outside/secret"), true).ok());
    ASSERT_TRUE(fs::exists(scope_file()));
    // The mask leaves the permission bits, which must be exactly owner read and write (0600), as
    // the file lists folders and files the user has opened up.
    EXPECT_EQ(fs::status(scope_file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ScopeStore next;
    ASSERT_TRUE(next.configure({"$HOME/**"}, {"$APPDATA/article_images/**"}, dirs_, scope_file()).ok());
    // Configuring alone does not read the file, so the widening is still unknown here and appears
    // after load().
    EXPECT_FALSE(next.check(ScopeKind::Asset, p("outside/song.mp3")).ok());
    next.load();
    EXPECT_TRUE(next.check(ScopeKind::Asset, p("outside/song.mp3")).ok());
    EXPECT_TRUE(next.check(ScopeKind::Fs, p("outside/secret/key.txt")).ok());
    // Only stored widenings are listed. The configured article_images pattern is not among them,
    // although it is in force.
    EXPECT_EQ(next.widenings(ScopeKind::Asset), (std::vector<PathRule>{{p("outside/song.mp3"), false}}));

    // A link planted in place of a stored folder does not carry the widening elsewhere.
    fs::rename(p("outside/secret"), p("outside/moved"));
    fs::create_symlink("/etc", p("outside/secret"));
    // With no patterns configured, whatever this store admits comes from the file alone.
    ScopeStore planted;
    ASSERT_TRUE(planted.configure({}, {}, dirs_, scope_file()).ok());
    planted.load();
    EXPECT_FALSE(planted.check(ScopeKind::Fs, "/etc/hostname").ok());
    // The entry that no longer leads to its own folder does not cost the other entries their
    // effect.
    EXPECT_TRUE(planted.check(ScopeKind::Asset, p("outside/song.mp3")).ok());

    // The texts are broken JSON, a wrong type for a list, an unknown version number and an empty
    // file. The braces around the writing stream close it before load() opens the same file.
    for (const std::string damaged :
         {"{not json", R"({"version":1,"fs":"x","asset":[]})", R"({"version":7,"fs":[],"asset":[]})", ""}) {
        { std::ofstream(scope_file()) << damaged; }
        ScopeStore fresh;
        ASSERT_TRUE(fresh.configure({"$HOME/**"}, {}, dirs_, scope_file()).ok());
        ::testing::internal::CaptureStderr();
        fresh.load();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fresh.check(ScopeKind::Asset, p("outside/song.mp3")).ok()) << damaged;
        // An unusable file costs only the widenings. The configured patterns keep working, so the
        // program can still start with it.
        EXPECT_TRUE(fresh.check(ScopeKind::Fs, p("home/books/a.epub")).ok());
        if (!damaged.empty()) {
            EXPECT_NE(err.find("[scope] ignoring the stored file scopes"), std::string::npos) << damaged;
        }
    }
}

// Choosing a folder replaces the earlier choice, and the choice is kept by path and checked again
// on load.
TEST_F(ScopeFixture, TheKnowledgeBaseFolderIsTheLastOneChosenAcrossRestarts) {
    // Builds a new store over the same file, as after a program start. It holds no patterns, so
    // the folder it reports can only come from what was stored.
    auto restarted = [&] {
        auto next = std::make_unique<ScopeStore>();
        EXPECT_TRUE(next->configure({}, {}, dirs_, scope_file()).ok());
        next->load();
        return next;
    };
    EXPECT_EQ(store_.knowledge_base_folder(), std::nullopt);
    EXPECT_EQ(restarted()->knowledge_base_folder(), std::nullopt);
    ASSERT_TRUE(store_.choose_knowledge_base_folder(p("home/books/../kb")).ok());
    // This folder matches no configured pattern, so choosing it does not depend on it being in
    // scope beforehand.
    ASSERT_TRUE(store_.choose_knowledge_base_folder(p("outside/secret")).ok());
    EXPECT_EQ(store_.knowledge_base_folder(), p("outside/secret"));
    EXPECT_EQ(restarted()->knowledge_base_folder(), p("outside/secret"));
    // A link planted in place of the chosen folder does not move the choice elsewhere.
    fs::rename(p("outside/secret"), p("outside/moved"));
    fs::create_directory_symlink(p("home"), p("outside/secret"));
    EXPECT_EQ(restarted()->knowledge_base_folder(), std::nullopt);
}

TEST_F(ScopeFixture, AFileFromBeforeTheChoiceWasKeptTakesTheLastFolderPicked) {
    // The entries are a folder, a file and a folder. The expected choice is home/books: the last
    // entry with "recursive" true, so neither the first folder nor the file in between.
    const std::string older = R"({"version":1,"fs":[{"path":")" + p("home/old").string() +
                              R"(","recursive":true},{"path":")" + p("home/books/a.epub").string() +
                              R"(","recursive":false},{"path":")" + p("home/books").string() +
                              R"(","recursive":true}],"asset":[]})";
    // The third text drops the closing brace of the first with substr, so that one more key can be
    // added before closing the object again. The same entries then give no folder, because the
    // key's presence turns the fallback off.
    for (const auto& [text, chosen] :
         {std::pair{older, std::optional<fs::path>(p("home/books"))},
          std::pair{std::string(R"({"version":1,"fs":[],"asset":[]})"), std::optional<fs::path>()},
          // Kept by this version with nothing chosen: no folder is taken for one.
          std::pair{older.substr(0, older.size() - 1) + R"(,"knowledgeBase":""})",
                    std::optional<fs::path>()}}) {
        { std::ofstream(scope_file()) << text; }
        ScopeStore next;
        ASSERT_TRUE(next.configure({}, {}, dirs_, scope_file()).ok());
        next.load();
        EXPECT_EQ(next.knowledge_base_folder(), chosen) << text;
    }
}

TEST(ScopePatterns, ExpandTheirFolderAndRefuseGlobForms) {
    ScopeDirs dirs{"/var/data/app", "/var/cache/app", "/home/u"};
    auto rule = rule_from_pattern("$APPDATA/article_images/**", dirs);
    ASSERT_TRUE(rule.ok());
    EXPECT_EQ(rule->path, "/var/data/app/article_images");
    EXPECT_TRUE(rule->recursive);
    EXPECT_TRUE(rule_matches(*rule, "/var/data/app/article_images/a/b.png"));
    EXPECT_TRUE(rule_matches(*rule, "/var/data/app/article_images"));
    EXPECT_FALSE(rule_matches(*rule, "/var/data/app/article_images2/x.png"));
    EXPECT_FALSE(rule_from_pattern("$HOME/*.txt", dirs).ok());
    EXPECT_FALSE(rule_from_pattern("$APPDATAX/**", dirs).ok());  // not a variable: a relative path
}

// Both ends of a range are inclusive, so for 100 bytes the last valid position is 99.
TEST(ByteRanges, SingleRangesOfAFile) {
    struct Case {
        std::optional<std::string_view> header;
        std::uint64_t size;
        RangeKind kind;
        std::uint64_t first, last;
    };
    // "90-500" is cut to 90-99. "-10" asks for the last ten bytes, 100 - 10 = 90 up to 99, and
    // "-500" is longer than the file, so it starts at 0. A start at or past the end, or an empty
    // suffix, is Unsatisfiable. Reversed, multiple, malformed or foreign-unit ranges are ignored
    // and give the whole file.
    const Case cases[] = {
        {std::nullopt, 100, RangeKind::Whole, 0, 0},
        {"bytes=0-9", 100, RangeKind::Partial, 0, 9},
        {"bytes=90-", 100, RangeKind::Partial, 90, 99},
        {"bytes=90-500", 100, RangeKind::Partial, 90, 99},
        {"bytes=-10", 100, RangeKind::Partial, 90, 99},
        {"bytes=-500", 100, RangeKind::Partial, 0, 99},
        {"bytes=100-", 100, RangeKind::Unsatisfiable, 0, 0},
        {"bytes=-0", 100, RangeKind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, RangeKind::Unsatisfiable, 0, 0},
        {"bytes=5-3", 100, RangeKind::Whole, 0, 0},
        {"bytes=0-1,5-6", 100, RangeKind::Whole, 0, 0},
        {"items=0-1", 100, RangeKind::Whole, 0, 0},
        {"bytes=x-1", 100, RangeKind::Whole, 0, 0},
    };
    for (const auto& c : cases) {
        auto r = parse_range(c.header, c.size);
        EXPECT_EQ(r.kind, c.kind) << c.header.value_or("none");
        // The positions in the table are fillers for the other kinds and are not compared.
        if (c.kind == RangeKind::Partial) {
            EXPECT_EQ(r.range.first, c.first) << *c.header;
            EXPECT_EQ(r.range.last, c.last) << *c.header;
        }
    }
    // Extensions are matched without regard to case here, for media, content type and document
    // policy alike.
    EXPECT_TRUE(is_media_file("/a/B.MP4"));
    EXPECT_FALSE(is_media_file("/a/b.png"));
    EXPECT_EQ(content_type_for("/x/y.WAV"), "audio/wav");
    EXPECT_EQ(content_type_for("/x/y"), "application/octet-stream");
    // Only a picture that is also a document gets a policy; a sandbox keeps its scripts off.
    EXPECT_NE(document_policy_for("/x/y.SVG").value_or("").find("sandbox"), std::string::npos);
    EXPECT_EQ(document_policy_for("/x/y.png"), std::nullopt);
    EXPECT_EQ(document_policy_for("/x/y.mp4"), std::nullopt);
}

}  // namespace
}  // namespace vantle::bridges

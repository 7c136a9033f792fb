/*
 * Calls the operations of the file bridge directly, on a temporary tree with a "home" folder
 * inside the scope and an "outside" folder beyond it. SetUp configures a scope store and builds
 * the bridge on it; call() then finds an operation by name, runs it as the local main window and
 * returns its answer. The tests cover reading, writing and listing within the scope, and what must
 * be refused: paths that leave the scope, files that are not regular and the app's own state
 * files. Where a refusal could still have done harm, the disk is checked afterwards as well as the
 * answer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <set>

#include "bridges/bridges.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::bridges {
namespace {

namespace fs = std::filesystem;
using json::Json;

class FsBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Symbolic links in the temporary path are resolved up front, so the paths built from
        // root_ are the real ones, and the error texts can be compared with them.
        root_ = fs::canonical(tmp_.path());
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "outside");
        scopes_ = std::make_shared<ScopeStore>();
        // $HOME stands for the third of the base folders, so the scope covers root_/home and all
        // below it, but not root_/outside. The last argument is the widenings file; it is left
        // empty here and set in the state file test.
        ASSERT_TRUE(
            scopes_->configure({"$HOME/**"}, {}, {root_ / "data", root_ / "cache", root_ / "home"}, {}).ok());
        bridge_ = fs_bridge(scopes_);
    }
    IpcResult call(const std::string& op, Json args) {
        for (const auto& o : bridge_.ops)
            if (o.name == op) {
                std::optional<IpcResult> out;
                // The caller is the window "main" with a local origin and no remote address.
                BridgeCall c{"main", {true, ""}, std::nullopt, std::move(args), nullptr, nullptr, {}};
                // The callback writes to a local variable that is read as soon as run returns.
                // This works only for operations that answer before run returns; a later answer
                // would write to a variable that is gone.
                o.run(std::move(c), [&](IpcResult r) { out.emplace(std::move(r)); });
                return std::move(*out);
            }
        return make_error("no op " + op);
    }
    std::string home(const std::string& rel) const { return (root_ / "home" / rel).string(); }
    std::string slurp(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fakes::TempDir tmp_;
    fs::path root_;
    std::shared_ptr<ScopeStore> scopes_;
    Bridge bridge_;
};

TEST_F(FsBridgeTest, OnlyTheGrantedOperationsExist) {
    std::vector<std::string> names;
    for (const auto& o : bridge_.ops) names.push_back(o.name);
    // The order in which the bridge lists its operations is not fixed by this test, but the set
    // is: a new operation fails here until it is added to the list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"detect_encoding", "exists", "mkdir", "read_dir", "read_file",
                                               "read_text_file", "read_text_file_lines",
                                               "read_text_file_lines_next", "stat", "write_text_file"}));
}

TEST_F(FsBridgeTest, NamesTheEncodingOfTheBytesItIsSent) {
    // Like call(), but it takes any payload, because this operation is sent raw bytes where the
    // others get JSON arguments.
    auto detect = [&](CallPayload payload) {
        for (const auto& o : bridge_.ops)
            if (o.name == "detect_encoding") {
                std::optional<IpcResult> out;
                BridgeCall c{"main", {true, ""}, std::nullopt, std::move(payload), nullptr, nullptr, {}};
                o.run(std::move(c), [&](IpcResult r) { out.emplace(std::move(r)); });
                return std::move(*out);
            }
        return IpcResult(make_error("no op"));
    };
    // "栖页：把读过的东西，收成一个个问题" in GB18030, three times over.
    std::string gb =
        "\xC6\xDC\xD2\xB3\xA3\xBA\xB0\xD1\xB6\xC1\xB9\xFD\xB5\xC4\xB6\xAB\xCE\xF7\xA3\xAC\xCA\xD5\xB3\xC9"
        "\xD2\xBB\xB8\xF6\xB8\xF6\xCE\xCA\xCC\xE2";
    std::string text = gb + gb + gb;
    auto answer = detect(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(std::get<Json>(*answer), "gb18030");
    // No bytes at all is a successful answer of null, not an error.
    EXPECT_EQ(std::get<Json>(*detect(Bytes{})), nullptr);
    // A JSON payload with a path is refused: the operation judges the bytes it is sent and opens
    // no file.
    EXPECT_FALSE(detect(Json{{"path", home("x.txt")}}).ok());
}

TEST_F(FsBridgeTest, ReadsRawBytesAndWritesTextWithinTheScope) {
    // The length is given because the text begins with a NUL, at which a plain literal would end.
    // It counts 3 bytes, " binary " with 8 and the CRLF with 2, 13 in all; the stat check below
    // expects the same number.
    std::string raw("\x00\xff\xfe binary \r\n", 13);
    { std::ofstream(home("raw.bin"), std::ios::binary) << raw; }
    auto read = call("read_file", {{"path", home("raw.bin")}});
    ASSERT_TRUE(read.ok()) << read.error().message;
    const Bytes& bytes = std::get<Bytes>(*read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), raw);

    ASSERT_TRUE(
        call("write_text_file", {{"path", home("out.opml")}, {"contents", "<opml>栖页</opml>"}}).ok());
    EXPECT_EQ(slurp(home("out.opml")), "<opml>栖页</opml>");
    ::chmod(home("out.opml").c_str(), 0600);
    // Without "append" the old contents are replaced as a whole, so the shorter "v2" leaves
    // nothing of the longer text behind.
    ASSERT_TRUE(call("write_text_file", {{"path", home("out.opml")}, {"contents", "v2"}}).ok());
    EXPECT_EQ(slurp(home("out.opml")), "v2");
    struct stat st;
    ::stat(home("out.opml").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // a replaced file keeps its mode
    ASSERT_TRUE(
        call("write_text_file", {{"path", home("out.opml")}, {"contents", "+"}, {"append", true}}).ok());
    EXPECT_EQ(slurp(home("out.opml")), "v2+");
    // With "create" false a missing file is an error. The next check shows that a missing parent
    // folder is not made on the way either.
    EXPECT_FALSE(
        call("write_text_file", {{"path", home("none.txt")}, {"contents", "x"}, {"create", false}}).ok());
    EXPECT_FALSE(call("write_text_file", {{"path", home("no/such/dir.txt")}, {"contents", "x"}}).ok());

    ASSERT_TRUE(call("mkdir", {{"path", home("a/b/c")}, {"recursive", true}}).ok());
    // "x" does not exist, and without "recursive" only the last folder of a path is made.
    EXPECT_FALSE(call("mkdir", {{"path", home("x/y")}}).ok());
    auto exists = call("exists", {{"path", home("a/b")}});
    ASSERT_TRUE(exists.ok());
    EXPECT_EQ(std::get<Json>(*exists), true);
    EXPECT_EQ(std::get<Json>(*call("exists", {{"path", home("nothing")}})), false);

    auto listing = call("read_dir", {{"path", home("")}});
    ASSERT_TRUE(listing.ok());
    // A folder's name gets a slash here, so that one set of names checks both name and kind.
    std::set<std::string> names;
    for (const auto& e : std::get<Json>(*listing))
        names.insert(e["name"].get<std::string>() + (e["isDirectory"] ? "/" : ""));
    // Only direct children are listed, hence "a/" without "b". That "none.txt", "no/" and "x/" are
    // missing shows that the failed calls above left nothing behind.
    EXPECT_EQ(names, (std::set<std::string>{"a/", "out.opml", "raw.bin"}));
    auto info = call("stat", {{"path", home("raw.bin")}});
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(std::get<Json>(*info)["size"], 13);
    EXPECT_EQ(std::get<Json>(*info)["isFile"], true);
}

TEST_F(FsBridgeTest, ReadsLinesInBatchesWithoutTheirEndings) {
    { std::ofstream(home("lines.txt"), std::ios::binary) << "one\r\ntwo\n\nlast"; }
    // Opening answers with an id, and each later call passes that id to get the next batch of
    // lines.
    auto rid = call("read_text_file_lines", {{"path", home("lines.txt")}});
    ASSERT_TRUE(rid.ok());
    auto batch = call("read_text_file_lines_next", {{"rid", std::get<Json>(*rid)}});
    ASSERT_TRUE(batch.ok()) << batch.error().message;
    // CRLF and LF are both removed, the blank line stays as an empty string, and the last line
    // counts although nothing ends it. The whole file fits in one batch, so "done" is true at
    // once.
    EXPECT_EQ(std::get<Json>(*batch), (Json{{"lines", {"one", "two", "", "last"}}, {"done", true}}));
    EXPECT_FALSE(
        call("read_text_file_lines_next", {{"rid", std::get<Json>(*rid)}}).ok());  // closed at its end
}

TEST_F(FsBridgeTest, ReadsRefuseWhatIsNotARegularFileWithoutWaiting) {
    // Opening a FIFO for reading waits for a writer that never comes.
    ASSERT_EQ(::mkfifo(home("pipe").c_str(), 0600), 0);
    fs::create_directories(home("folder"));
    for (const char* op : {"read_file", "read_text_file", "read_text_file_lines"}) {
        for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
                 {"pipe", "not a regular file"}, {"folder", "Is a directory"}}) {
            // The call runs on a thread of its own, so that an open that blocks shows as a missed
            // time limit below. Both op and name are copied into the lambda.
            auto answer = std::async(std::launch::async, [&, op = std::string(op), name = name] {
                return call(op, {{"path", home(name)}});
            });
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready)
                << op << " " << name;
            auto r = answer.get();
            ASSERT_FALSE(r.ok()) << op << " " << name;
            EXPECT_EQ(r.error().message, "cannot read " + home(name) + ": " + reason);
        }
    }
    // A NUL byte would cut the path short and name another file.
    { std::ofstream(home("a")) << "a"; }
    // The file "a" exists, so a path cut at the NUL would be read with success; the error shows
    // that the whole string was looked at.
    auto cut = call("read_file", {{"path", home("a") + std::string(1, '\0') + ".txt"}});
    ASSERT_FALSE(cut.ok());
    EXPECT_EQ(cut.error().message, "invalid path: contains a NUL byte");
}

TEST_F(FsBridgeTest, PathsOutsideTheScopeAreRefusedAndUntouched) {
    { std::ofstream(root_ / "outside" / "secret.txt") << "secret"; }
    // The link lies inside the scope and its target outside, so a check on the text of the path
    // alone would admit it.
    fs::create_symlink(root_ / "outside", root_ / "home" / "out-link");
    const std::string secret = (root_ / "outside" / "secret.txt").string();
    // The paths leave the scope in three ways: named directly, through the link, and with "..".
    // Two of them name things that do not exist yet, "made" and "new.txt", so the check also has
    // to see through the link when there is no final file to resolve.
    for (const auto& [op, args] : std::vector<std::pair<std::string, Json>>{
             {"read_file", {{"path", secret}}},
             {"read_text_file", {{"path", home("out-link/secret.txt")}}},
             {"read_text_file_lines", {{"path", home("../outside/secret.txt")}}},
             {"exists", {{"path", secret}}},
             {"stat", {{"path", secret}}},
             {"read_dir", {{"path", home("out-link")}}},
             {"mkdir", {{"path", home("out-link/made")}}},
             {"write_text_file", {{"path", home("out-link/secret.txt")}, {"contents", "overwritten"}}},
             {"write_text_file", {{"path", home("out-link/new.txt")}, {"contents", "x"}}},
         }) {
        auto r = call(op, args);
        ASSERT_FALSE(r.ok()) << op << " " << args.dump();
        EXPECT_NE(r.error().message.find("outside the allowed scope"), std::string::npos)
            << r.error().message;
    }
    EXPECT_EQ(slurp(secret), "secret");
    // One entry means that secret.txt is still alone: neither the folder nor the new file was made
    // behind the link.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "outside"), fs::directory_iterator()), 1);
    EXPECT_FALSE(call("read_file", {{"file", home("raw.bin")}}).ok());  // a missing argument
}

TEST_F(FsBridgeTest, APathLongerThanTheSystemTakesIsAnErrorNotAnEnd) {
    // The parent's existence test threw on such a path and ended the process.
    std::string path = home("missing/" + std::string(5000, 'a') + "/note.txt");
    // One component of 5000 characters is far above the 255 bytes Linux allows for a name, so the
    // system refuses the path before the missing folder matters. The error has to come back as an
    // ordinary answer.
    auto r = call("write_text_file", {{"path", path}, {"contents", "x"}});
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("File name too long"), std::string::npos) << r.error().message;
}

TEST_F(FsBridgeTest, TheAppsStateFilesAreRefusedWhateverTheScope) {
    // The widenings file and the token file lie under $HOME, and a widening admits them too.
    fs::create_directories(root_ / "home" / "data");
    // This test needs its own store, because the one from SetUp was configured without a widenings
    // file.
    auto store = std::make_shared<ScopeStore>();
    const fs::path widenings = root_ / "home" / "data" / "persisted-scope.json";
    const fs::path token = root_ / "home" / "data" / "extension_token.txt";
    ASSERT_TRUE(
        store->configure({"$HOME/**"}, {}, {root_ / "data", root_ / "cache", root_ / "home"}, widenings)
            .ok());
    // Only the token is sealed by hand. The widenings file is refused below as well, without being
    // named here, because the store was configured with it.
    ASSERT_TRUE(store->seal({token}).ok());
    // Both widenings are accepted, one for the whole folder and one for the token itself, yet
    // neither opens the state files. The refusal has to win over any scope, whichever was set up
    // first.
    ASSERT_TRUE(store->allow(ScopeKind::Fs, root_ / "home" / "data", true).ok());
    ASSERT_TRUE(store->allow(ScopeKind::Asset, token, false).ok());
    { std::ofstream(token) << "0123"; }
    fs::create_symlink(token, root_ / "home" / "token-link");
    // call() reads bridge_, so replacing it sends the calls below through the new store.
    bridge_ = fs_bridge(store);
    // The token is reached by its plain path, through a link and by way of "..", so the refusal
    // must hold for the resolved file and not for one spelling. The write would have widened the
    // scope to /etc had it gone through.
    for (const auto& [op, args] : std::vector<std::pair<std::string, Json>>{
             {"write_text_file",
              {{"path", widenings.string()},
               {"contents", R"({"version":1,"fs":[{"path":"/etc","recursive":true}]})"}}},
             {"read_file", {{"path", token.string()}}},
             {"read_text_file", {{"path", home("token-link")}}},
             {"read_text_file_lines", {{"path", home("data/../data/extension_token.txt")}}},
             {"stat", {{"path", token.string()}}},
         }) {
        auto r = call(op, args);
        ASSERT_FALSE(r.ok()) << op << " " << args.dump();
        EXPECT_NE(r.error().message.find("is a state file of the app"), std::string::npos)
            << r.error().message;
    }
    // The refusal covers the Asset scope too, although the token was allowed there by name.
    EXPECT_FALSE(store->check(ScopeKind::Asset, token).ok());
    // The widenings file still holds what the store wrote, nothing the page sent.
    EXPECT_EQ(slurp(widenings.string()).find("/etc"), std::string::npos);
    EXPECT_TRUE(call("read_dir", {{"path", home("data")}}).ok());  // the folder itself stays usable
}

}  // namespace
}  // namespace vantle::bridges

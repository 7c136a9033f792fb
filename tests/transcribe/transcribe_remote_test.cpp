// A podcast episode's run against a fake episode host, the fake speech service and a
// database with the application's schema: the download kept as the book's media file, the
// address the service is given, and every way a download or a service ends the run without
// leaving a file, a cache or a taken key behind.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/dispatcher.hpp"
#include "db/db_frame.hpp"
#include "fakes/fake_app.hpp"
#include "fakes/fake_speech_service.hpp"
#include "fakes/migrated_db.hpp"
#include "fakes/temp_dir.hpp"
#include "message_match.hpp"
#include "transcribe/in_flight.hpp"
#include "transcribe/media_file.hpp"
#include "transcribe/remote_episode.hpp"

// The fake's answers are written with designated initializers naming only what differs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantle::transcribe {
namespace {

namespace fs = std::filesystem;
using fakes::FakeSpeechService;
using fakes::header_of;
using fakes::http_answer;
using fakes::LoopbackServer;
using Answers = FakeSpeechService::Answers;
using json::Json;
using namespace std::chrono_literals;

// The length is passed explicitly because the fourth byte is NUL: built from the literal alone the
// string would stop at "ID3", and the comparison with the kept file would cover 3 bytes instead of
// 18.
const std::string kAudio = std::string("ID3\0\1\2 mpeg frames", 18);
// What rows() gives after a successful run. The second sentence has no speaker, so its column must
// be stored as SQL NULL and not as 0, which is the first speaker's id.
const std::string kRows = R"([{"idx":0,"start_ms":0,"end_ms":1200,"text":"你好","speaker_id":0},)"
                          R"({"idx":1,"start_ms":1300,"end_ms":2500,"text":"world","speaker_id":null}])";

// Serves each body piece by piece until the client goes away.
void stream(int fd, const std::string& head, const std::string& piece, std::chrono::milliseconds pause) {
    LoopbackServer::send(fd, head);
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the whole test process. That error is the loop's only way out. A
        // partial send does no harm, since a piece is one repeated character.
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) <= 0) return;
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
}

// An episode host: a redirecting address, the audio, and the answers a download must not keep.
void episode_host(const fakes::SeenRequest& r, int fd) {
    // Takes the target out of the request line: in "GET /loop.mp3 HTTP/1.1" the last space is at
    // 13, so 9 characters from position 4 give "/loop.mp3". The query stays in, which is why the
    // first branch below compares with "?t=1".
    const std::string path = r.line().substr(4, r.line().rfind(' ') - 4);
    const std::string audio = "Content-Type: audio/mpeg\r\n";
    // With no Content-Length the body ends only when the connection closes, so the client can't
    // tell from the head that it is too long and has to count as it reads.
    const std::string endless = "HTTP/1.1 200 OK\r\n" + audio + "Connection: close\r\n\r\n";
    if (path == "/ep12.mp3?t=1") {
        LoopbackServer::send(fd, http_answer(302, "Location: /files/ep12.mp3\r\n", ""));
    } else if (path == "/files/ep12.mp3" || path == "/episode/123") {
        LoopbackServer::send(fd, http_answer(200, audio, kAudio));
    } else if (path == "/loop.mp3") {
        LoopbackServer::send(fd, http_answer(302, "Location: /loop.mp3\r\n", ""));
    } else if (path == "/page.mp3") {
        // The mixed case and the charset parameter are deliberate: a plain comparison with
        // "text/html" would miss this answer and keep the page as audio.
        LoopbackServer::send(
            fd, http_answer(200, "Content-Type: Text/HTML; charset=utf-8\r\n", "<html>请先登录</html>"));
    } else if (path == "/endless.mp3") {
        // Without a pause, 16 pieces of 64 KiB fill the 1 MiB limit of config_for, so this path
        // runs into the size limit.
        stream(fd, endless, std::string(64 * 1024, 'x'), 0ms);
    } else if (path == "/drip.mp3") {
        // About 64 bytes every 50 ms is some 1,300 bytes a second, far below the size limit, yet
        // data keeps arriving. Only a limit on the whole download's time can end it.
        stream(fd, endless, std::string(64, 'x'), 50ms);
    } else if (path == "/huge.mp3") {
        // No body byte follows, so the size message expected for this path can only come from the
        // declared length.
        LoopbackServer::send(fd, "HTTP/1.1 200 OK\r\n" + audio + "Content-Length: 10000000000\r\n\r\n");
    } else if (path == "/cut.mp3") {
        // Half of the declared body is sent. The download must notice the shortfall rather than
        // keep 50000 bytes as a complete episode.
        LoopbackServer::send(fd, "HTTP/1.1 200 OK\r\n" + audio + "Content-Length: 100000\r\n\r\n" +
                                     std::string(50000, 'x'));
    } else {
        LoopbackServer::send(fd, http_answer(404, "", "not found"));
    }
}

// Runs transcribe_remote for book 'B' against the local episode host and whichever fake service a
// test creates. The helpers turn each thing a run leaves behind into plain strings: its result,
// its progress phases, its rows, its files and the submissions it made.
class TranscribeRemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application and the fixture share this one object, so a test can look at keys after
        // a run and see whether the run gave its own back.
        ASSERT_TRUE(app->state().manage(in_flight).ok());
        db.exec("INSERT INTO books (id, file_path, title, format, created_at) VALUES ('B', 'u', 'T', "
                "'transcript', 0)");
    }

    PipelineConfig config_for(const FakeSpeechService& fake) const {
        PipelineConfig c;
        c.service.base_url = fake.base();
        c.service.poll_interval = 0ms;
        c.service.stall_time = 1s;
        // 1 << 20 is 1048576, the number quoted in the expected messages of the size limit.
        // Changing it here means changing them too.
        c.download.max_bytes = 1 << 20;
        // /drip.mp3 runs for this whole second before it fails, so a larger value slows the
        // failure test by as much.
        c.download.total_time = 1s;
        return c;
    }

    // The registry handle is captured by value, and the pool is looked up when a write is made,
    // not when the closure is built.
    WithDatabase database() {
        return
            [registry = db.registry()](const std::function<Result<void>(db::Pool&)>& write) -> Result<void> {
                auto pool = VANTLE_TRY(db::app_db_pool(registry));
                return write(pool.pool());
            };
    }

    // Folds both results into one string for comparison: "ok " and the JSON on success, the bare
    // message on failure. A blank key can be passed to test its refusal; otherwise "k" is used.
    std::string outcome(const FakeSpeechService& fake, const std::string& url, std::string key = "k") {
        auto r = transcribe_remote(*app, database(), RemoteTranscribeInput{"B", url, std::move(key)},
                                   config_for(fake));
        return r.ok() ? "ok " + json::dump(to_json(*r)) : r.error().message;
    }

    // The phases of the progress events so far, and forgets them.
    std::vector<std::string> phases() {
        std::vector<std::string> out;
        auto all = app->emitted();
        // The application keeps all its events; only the index moves on. A test that makes several
        // runs must therefore call this after each one, or the phases of two runs come back joined
        // together.
        for (std::size_t i = seen_events; i < all.size(); ++i) {
            EXPECT_EQ(all[i].payload["bookId"], "B");
            out.push_back(all[i].payload["phase"].get<std::string>());
        }
        seen_events = all.size();
        return out;
    }

    std::string rows() {
        // The order by idx makes the text independent of the order of insertion. A book without
        // segments gives "[]".
        return json::dump(db.rows("SELECT idx, start_ms, end_ms, text, speaker_id FROM transcript_segments "
                                  "WHERE book_id = 'B' ORDER BY idx"));
    }

    std::string url(const std::string& path) const { return host.url(path); }
    // Works out the folder from the address handed to the run, before any redirect. For
    // /ep12.mp3?t=1 the files are thus found under that address, not under /files/ep12.mp3.
    fs::path task_dir(const std::string& audio_url) {
        return home / "app" / "cache" / "transcribe" / task_key(audio_url);
    }
    std::vector<std::string> files_of(const std::string& audio_url) {
        std::vector<std::string> out;
        // A folder that was never made counts as one without files, so a failed download passes
        // either way.
        if (!fs::exists(task_dir(audio_url))) return out;
        for (const auto& e : fs::directory_iterator(task_dir(audio_url)))
            out.push_back(e.path().filename().native());
        // A directory iterator gives its entries in no fixed order; sorting lets tests compare
        // with a literal list.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> submitted(const FakeSpeechService& fake) {
        std::vector<std::string> out;
        // Gives the first file address of each submission, in the order of seen(). The body is
        // dereferenced without a check, so it has to be valid JSON.
        for (const auto& r : fake.seen("POST /api/v1/services/audio/asr/transcription"))
            out.push_back((*json::parse(r.body))["input"]["file_urls"][0].get<std::string>());
        return out;
    }

    // Must stay ahead of app: members are initialised in the order of declaration, and app builds
    // its path from home. Destruction goes the other way, so the folder outlives the application
    // using it.
    fakes::TempDir home;
    std::shared_ptr<fakes::FakeApp> app = std::make_shared<fakes::FakeApp>(home / "app");
    std::shared_ptr<TranscribeInFlight> in_flight = std::make_shared<TranscribeInFlight>();
    fakes::MigratedDb db;
    LoopbackServer host{episode_host};
    std::size_t seen_events = 0;
};

// The cases fix these rules: the address is cut at the first '?', and what follows the last dot
// counts if it has at most five ASCII letters or digits. An empty tail is accepted as it is, and
// case is kept. In "ep.mp3#x?y" the tail is "mp3#x", short enough but refused for its '#'.
TEST(AudioExtension, TakesAShortAlphanumericTailBeforeTheQueryOrAudio) {
    struct Case {
        const char* url;
        const char* extension;
    } cases[] = {
        {"https://cdn.example/ep12.mp3?t=1", "mp3"},
        {"https://cdn.example/ep12.M4A", "M4A"},
        {"https://cdn.example/a.b/episode/123", "audio"},  // the tail holds a slash
        {"https://cdn.example/ep.", ""},
        {"https://cdn.example/ep.flac2", "flac2"},
        {"https://cdn.example/ep.opus12", "audio"},  // six characters
        {"https://cdn.example/ep.mp3#x?y", "audio"},
        {"https://cdn.example/ep.m\xC3\xA4", "audio"},
        {"noaddress", "audio"},
    };
    for (const auto& c : cases) EXPECT_EQ(audio_extension(c.url), c.extension) << c.url;
}

TEST_F(TranscribeRemoteTest, DownloadsTheAudioAndTranscribesItUnderItsFinalAddress) {
    FakeSpeechService fake;
    const std::string episode = url("/ep12.mp3?t=1");
    const fs::path audio = task_dir(episode) / "audio.mp3";
    EXPECT_EQ(outcome(fake, episode),
              R"(ok {"segments":[{"idx":0,"beginMs":0,"endMs":1200,"text":"你好","speakerId":0},)"
              R"({"idx":1,"beginMs":1300,"endMs":2500,"text":"world","speakerId":null}],"mediaPath":)" +
                  json::dump(Json(audio.native())) + "}");
    // The phases must come in exactly this order, with "done" only after the rows are written.
    EXPECT_EQ(phases(), (std::vector<std::string>{"download", "asr", "asr_polling", "writing", "done"}));
    EXPECT_EQ(rows(), kRows);
    EXPECT_EQ(files_of(episode), (std::vector<std::string>{"audio.mp3", "transcript.json"}));
    std::ifstream in(audio, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kAudio);
    EXPECT_TRUE(in_flight->keys.empty());

    auto fetched = host.seen();
    // One request for the redirect and one for its target. This is an ASSERT because fetched[0] is
    // read next.
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_EQ(header_of(fetched[0], "User-Agent"), "vantle/0.1");
    // The service is given the address the redirect led to, while the folder is still named after
    // the address passed in.
    EXPECT_EQ(submitted(fake), std::vector<std::string>{url("/files/ep12.mp3")});
    auto submission = fake.seen("POST /api/v1/services/audio/asr/transcription");
    EXPECT_EQ(header_of(submission[0], "X-DashScope-OssResourceResolve"), std::nullopt);

    // Again: the kept file and the cache serve it; neither host is asked.
    const auto asked = fake.seen().size();
    EXPECT_TRUE(testing::message_matches(outcome(fake, episode), "ok …"));
    EXPECT_EQ(phases(), (std::vector<std::string>{"download", "cache_hit", "done"}));
    EXPECT_EQ(host.seen().size(), 2u);
    // The count was taken before the second run, so equality shows that no submission, status
    // query or result fetch was made.
    EXPECT_EQ(fake.seen().size(), asked);

    // Without the cache, the kept file is transcribed under the address passed in.
    fs::remove(task_dir(episode) / "transcript.json");
    EXPECT_TRUE(testing::message_matches(outcome(fake, episode), "ok …"));
    // Nothing was downloaded this time, so no redirect was followed and the final address is not
    // known. The first submission carried /files/ep12.mp3; this one carries the original address.
    EXPECT_EQ(submitted(fake).back(), episode);
    EXPECT_EQ(host.seen().size(), 2u);
}

TEST_F(TranscribeRemoteTest, AnAddressWithoutAnExtensionIsKeptAsAudioDotAudio) {
    FakeSpeechService fake;
    EXPECT_TRUE(testing::message_matches(outcome(fake, url("/episode/123")), "ok …"));
    EXPECT_EQ(files_of(url("/episode/123")), (std::vector<std::string>{"audio.audio", "transcript.json"}));
}

// Every case fails in the "download" phase and has to give back its key and leave the task folder
// empty or absent.
TEST_F(TranscribeRemoteTest, FailedDownloadsKeepNoFileAndStopBeforeTheService) {
    struct Case {
        const char* path;
        std::string expected;  // a prefix when it ends in "…"
    } cases[] = {
        {"/missing.mp3", "下载音频失败：HTTP 404"},
        {"/loop.mp3", "下载音频失败: too many redirects: …"},
        {"/page.mp3", "下载音频失败: 地址返回的是网页而不是音频"},
        {"/endless.mp3", "读取音频流失败: 音频超过 1048576 字节上限"},
        {"/huge.mp3", "读取音频流失败: 音频超过 1048576 字节上限"},
        {"/drip.mp3", "读取音频流失败: …"},  // the whole-download time limit
        {"/cut.mp3", "读取音频流失败: …"},
    };
    // One fake serves all the cases, so the single check after the loop shows that none of them
    // reached the service.
    FakeSpeechService fake;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_TRUE(testing::message_matches(outcome(fake, url(c.path)), c.expected));
        EXPECT_EQ(phases(), std::vector<std::string>{"download"});
        EXPECT_TRUE(files_of(url(c.path)).empty());
        EXPECT_TRUE(in_flight->keys.empty());
    }
    // The scheme is refused by the download itself, so a local path is never read as an episode.
    EXPECT_TRUE(testing::message_matches(outcome(fake, "file:///etc/passwd"),
                                         "下载音频失败: URL scheme is not allowed: …"));
    EXPECT_TRUE(fake.seen().empty());
    EXPECT_EQ(rows(), "[]");
}

TEST_F(TranscribeRemoteTest, AServiceThatAnswersGarbageKeepsOnlyTheAudio) {
    struct Case {
        const char* what;
        Answers answers;
        std::string expected;
    } cases[] = {
        {"submission", Answers{.submit_body = "<html>502</html>"}, "提交转写任务返回非法 JSON: …"},
        {"status", Answers{.final_status = "{\"output\":"}, "查询转写任务返回非法 JSON: …"},
        {"result", Answers{.result_body = "\x89PNG"}, "转写结果非法 JSON: …"},
        {"no sentences", Answers{.result_body = R"({"transcripts":{}})"},
         "转写返回 0 句，请确认音频里有语音内容"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each case, since the answers are fixed when it is built.
        FakeSpeechService fake(c.answers);
        const std::string episode = url("/files/ep12.mp3");
        // The audio kept by the case before would otherwise be reused, and this case would not
        // show that its own download stays.
        fs::remove_all(task_dir(episode));
        EXPECT_TRUE(testing::message_matches(outcome(fake, episode), c.expected));
        // The download is the book's media file and stays; no cache, no rows, no key.
        EXPECT_EQ(files_of(episode), std::vector<std::string>{"audio.mp3"});
        EXPECT_EQ(rows(), "[]");
        EXPECT_TRUE(in_flight->keys.empty());
        // The cases fail at different stages, so only the last phase is compared. back() needs at
        // least one event, which the download supplies.
        EXPECT_NE(phases().back(), "done");
    }
}

TEST_F(TranscribeRemoteTest, ASecondRunOfTheSameEpisodeIsRefusedWhileTheFirstIsInFlight) {
    FakeSpeechService fake(Answers{.hold = true});
    std::promise<void> polling;
    // A promise can be set only once and a second set_value throws, so a repeated "asr_polling"
    // event has to be ignored.
    std::once_flag once;
    app->on_emit = [&](const fakes::FakeApp::Emitted& e) {
        if (e.payload["phase"] == "asr_polling") std::call_once(once, [&] { polling.set_value(); });
    };
    const std::string episode = url("/files/ep12.mp3");
    // std::launch::async is needed: a deferred run would start only at first.get(), and the wait
    // below would time out.
    auto first = std::async(std::launch::async, [&] { return outcome(fake, episode); });
    // Once polling has begun the first run is certain to hold its key, so the refusal below does
    // not depend on timing.
    ASSERT_EQ(polling.get_future().wait_for(60s), std::future_status::ready);

    EXPECT_EQ(outcome(fake, episode), "该播客正在转写中，请等当前任务完成后再试");
    // Another address is another episode.
    EXPECT_EQ(outcome(fake, url("/missing.mp3")), "下载音频失败：HTTP 404");
    // The service holds the first run until this call, so it has to come before first.get().
    fake.release();
    EXPECT_TRUE(testing::message_matches(first.get(), "ok …"));
    EXPECT_TRUE(in_flight->keys.empty());
}

// " \t" is not empty, so the key must be trimmed before it is tested. The check comes before the
// first event and the first request.
TEST_F(TranscribeRemoteTest, ABlankKeyIsRefusedBeforeAnythingIsFetched) {
    FakeSpeechService fake;
    EXPECT_EQ(outcome(fake, url("/files/ep12.mp3"), " \t"), "未配置阿里云百炼 API Key，请在设置中填写");
    EXPECT_TRUE(host.seen().empty());
    EXPECT_TRUE(phases().empty());
}

// ---- through the command catalogue -----------------------------------------------------

std::string call(const std::shared_ptr<fakes::FakeApp>& app, const std::shared_ptr<db::Registry>& registry,
                 std::string_view command, const Json& args) {
    // The command must be in the catalogue, as the result of the lookup is dereferenced at once.
    auto r = app::run_command(*app::find_command(command), args, app::CommandContext{app, registry});
    if (!r.ok()) return r.error().message;
    return json::dump(std::get<Json>(*r));
}

TEST_F(TranscribeRemoteTest, TheCommandReadsItsInputAndTalksToTheOverriddenService) {
    EXPECT_EQ(call(app, db.registry(), "transcribe_remote", Json{{"input", {{"bookId", "B"}, {"key", "k"}}}}),
              "invalid args `input` for command `transcribe_remote`: missing field `audioUrl`");

    FakeSpeechService fake(Answers{.running = 0});
    auto speech = std::make_shared<SpeechServiceOverride>();
    speech->base_url = fake.base();
    // The command takes no configuration from the test, so the fake's address has to be in the
    // application's state before the call.
    ASSERT_TRUE(app->state().manage(speech).ok());
    const std::string episode = url("/files/ep12.mp3");
    auto answer = call(app, db.registry(), "transcribe_remote",
                       Json{{"input", {{"bookId", "B"}, {"audioUrl", episode}, {"key", "k"}}}});
    EXPECT_TRUE(testing::message_matches(answer, R"({"segments":[{"idx":0,…)")) << answer;
    EXPECT_NE(answer.find(R"("mediaPath":)" + json::dump(Json((task_dir(episode) / "audio.mp3").native()))),
              std::string::npos);
    EXPECT_EQ(submitted(fake), std::vector<std::string>{episode});
}

// ---- the clean-up's write ---------------------------------------------------------------

TEST_F(TranscribeRemoteTest, TheCleanupWritesEveryRowOfTheBookOrNone) {
    // Book 'C' has the same idx values as 'B', so an update that matched on idx alone would show
    // up in its rows.
    db.exec("INSERT INTO books (id, file_path, title, format, created_at) VALUES ('C', 'c', 'T', "
            "'transcript', 0)");
    for (const char* book : {"B", "C"})
        for (int idx = 0; idx < 3; ++idx)
            db.exec("INSERT INTO transcript_segments (book_id, idx, start_ms, end_ms, text) VALUES (?, ?, 0, "
                    "1, 'raw')",
                    Json::array({book, idx}));
    auto cleaned = [&] {
        return json::dump(
            db.rows("SELECT book_id, idx, clean_text, paragraph FROM transcript_segments ORDER BY "
                    "book_id, idx"));
    };
    auto write = [&](const Json& updates) {
        return call(app, db.registry(), "write_transcript_cleanup",
                    Json{{"bookId", "B"}, {"updates", updates}});
    };

    // idx 1 is left out and has to stay null. idx 9 has no row in the book: it is passed over
    // without an error, and the other updates still count.
    EXPECT_EQ(write(Json::array({{{"idx", 0}, {"cleanText", "甲。"}, {"paragraph", 0}},
                                 {{"idx", 2}, {"cleanText", "丙。"}, {"paragraph", 1}},
                                 {{"idx", 9}, {"cleanText", "无此句"}, {"paragraph", 1}}})),
              "null");
    EXPECT_EQ(cleaned(), R"([{"book_id":"B","idx":0,"clean_text":"甲。","paragraph":0},)"
                         R"({"book_id":"B","idx":1,"clean_text":null,"paragraph":null},)"
                         R"({"book_id":"B","idx":2,"clean_text":"丙。","paragraph":1},)"
                         R"({"book_id":"C","idx":0,"clean_text":null,"paragraph":null},)"
                         R"({"book_id":"C","idx":1,"clean_text":null,"paragraph":null},)"
                         R"({"book_id":"C","idx":2,"clean_text":null,"paragraph":null}])");

    // A mistyped update is refused before anything is written.
    EXPECT_EQ(write(Json::array({{{"idx", 1}, {"cleanText", "乙"}, {"paragraph", 0.5}}})),
              "invalid args `updates` for command `write_transcript_cleanup`: invalid type: floating point "
              "`0.5`, expected i64");
    // A failing statement rolls the earlier ones back.
    db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON transcript_segments WHEN NEW.idx = 2 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The order matters: idx 1 is updated first and succeeds, then the trigger aborts idx 2. Only
    // in this order does a null in row 1 prove the rollback.
    EXPECT_EQ(write(Json::array({{{"idx", 1}, {"cleanText", "乙"}, {"paragraph", 0}},
                                 {{"idx", 2}, {"cleanText", "丙"}, {"paragraph", 0}}})),
              "refused");
    EXPECT_EQ(
        db.rows(
            "SELECT clean_text FROM transcript_segments WHERE book_id = 'B' AND idx = 1")[0]["clean_text"],
        nullptr);

    // An empty registry has no open database. The error comes even for an empty list of updates,
    // so the database is looked up whether or not there is anything to write.
    EXPECT_EQ(call(app, std::make_shared<db::Registry>(), "write_transcript_cleanup",
                   Json{{"bookId", "B"}, {"updates", Json::array()}}),
              "Database not loaded: sqlite:ostrelume.db");
}

}  // namespace
}  // namespace vantle::transcribe

// The whole local-media run against the fake speech service, the real ffmpeg and a
// database with the application's schema: progress, cache, rows, and every way a run ends
// early without leaving anything behind.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

#include "app/dispatcher.hpp"
#include "db/db_frame.hpp"
#include "fakes/fake_app.hpp"
#include "fakes/fake_speech_service.hpp"
#include "fakes/migrated_db.hpp"
#include "fakes/temp_dir.hpp"
#include "media_samples.hpp"
#include "message_match.hpp"
#include "transcribe/in_flight.hpp"
#include "transcribe/media_file.hpp"
#include "transcribe/pipeline.hpp"
#include "transcribe/transcript_cache.hpp"

// The fake's answers are written with designated initializers naming only what differs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantle::transcribe {
namespace {

namespace fs = std::filesystem;
using fakes::FakeSpeechService;
using fakes::header_of;
using Answers = FakeSpeechService::Answers;
using json::Json;
using namespace std::chrono_literals;

// Runs a local media file through extraction, upload, recognition, caching and the database write,
// with the real converter and a fake speech service. The fixture gives each test its own folder,
// application, database and sample video; a test runs the pipeline, then compares the outcome
// text, the progress events, the table rows and the files left in the task folder. These constants
// hold the expected cache and rows for the fake's default answer. The cache is written before the
// rows, so a run that fails at the database can be finished later without the service. Later tests
// cover the cache file, the row writer and the application commands on their own.
const std::string kCache =
    R"({"version":1,"model":"paraformer-v2","segments":[{"idx":0,"beginMs":0,"endMs":1200,"text":"你好","speakerId":0},)"
    R"({"idx":1,"beginMs":1300,"endMs":2500,"text":"world","speakerId":null}]})";
// The same two sentences as table rows. clean_text and paragraph are null because a run writes
// only the recognized values.
const std::string kRows =
    R"([{"idx":0,"start_ms":0,"end_ms":1200,"text":"你好","speaker_id":0,"clean_text":null,"paragraph":null},)"
    R"({"idx":1,"start_ms":1300,"end_ms":2500,"text":"world","speaker_id":null,"clean_text":null,"paragraph":null}])";
// The row the failure test puts in beforehand. clean_text and paragraph are filled, so that even a
// rewrite with the same text would show.
const std::string kOldRows =
    R"([{"idx":0,"start_ms":5,"end_ms":6,"text":"old","speaker_id":null,"clean_text":"c","paragraph":1}])";

// Reads in binary so that cache files can be compared byte for byte. A file that cannot be opened
// reads as an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TranscribeMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application gets the same in-flight object that the fixture keeps, which lets tests
        // check that each run gave its key back.
        ASSERT_TRUE(app->state().manage(in_flight).ok());
        // transcript_segments has a foreign key on the book, so without this row no segment could
        // be written for 'B'.
        db.exec("INSERT INTO books (id, file_path, title, format, created_at) VALUES ('B', '/t.mp4', 'T', "
                "'transcript', 0)");
        // Needs ffmpeg. A fatal failure during SetUp keeps the test body from running, so no test
        // goes on without its video.
        testing::make_sample(media, testing::Sample::VideoWithTone);
    }

    PipelineConfig config_for(const FakeSpeechService& fake) const {
        PipelineConfig c;
        c.service.base_url = fake.base();
        c.service.poll_interval = 0ms;
        c.service.stall_time = 1s;
        return c;
    }

    // Wraps a registry as the database access the pipeline expects. The pool is looked up when a
    // write happens and not when the wrapper is made, so a database that is not open fails the run
    // only at the writing step. The registry is captured by value, which keeps it alive as long as
    // the wrapper.
    WithDatabase database_of(std::shared_ptr<db::Registry> registry) {
        return [registry](const std::function<Result<void>(db::Pool&)>& write) -> Result<void> {
            auto pool = VANTLE_TRY(db::app_db_pool(registry));
            return write(pool.pool());
        };
    }

    Result<std::vector<Segment>> run(const PipelineConfig& config, std::string key = "k") {
        return transcribe_media(*app, database_of(db.registry()),
                                TranscribeInput{"B", media.native(), std::move(key)}, config);
    }

    // Gives the segments as JSON after "ok ", or the error message, so one string comparison
    // covers both ends of a run.
    std::string outcome(const PipelineConfig& config, std::string key = "k") {
        auto r = run(config, std::move(key));
        return r.ok() ? "ok " + json::dump(to_json(*r)) : r.error().message;
    }

    // The progress payloads so far, as JSON text, and forgets them.
    std::vector<std::string> events() {
        // Starts at seen_events, the count already handed out. After a first run with six events
        // the next call begins at index 6 and returns only what came since. A call whose result is
        // ignored therefore serves to discard earlier events.
        std::vector<std::string> out;
        auto all = app->emitted();
        for (std::size_t i = seen_events; i < all.size(); ++i) {
            EXPECT_EQ(all[i].event, "transcribe-progress");
            EXPECT_EQ(all[i].target, "");
            out.push_back(json::dump(all[i].payload));
        }
        seen_events = all.size();
        return out;
    }

    // The explicit order makes the text comparable, as SQL promises no row order without it.
    std::string rows() {
        return json::dump(db.rows(
            "SELECT idx, start_ms, end_ms, text, speaker_id, clean_text, paragraph FROM transcript_segments "
            "WHERE book_id = 'B' ORDER BY idx"));
    }

    // The run keys the file by its canonical path, so the raw media path could give another folder
    // where the temporary directory is reached through a link. Size and modification second are
    // part of the key too: the folder is worked out anew on each call and changes when the media
    // file does.
    fs::path task_dir() { return home / "app" / "cache" / "transcribe" / fingerprint(fs::canonical(media)); }
    // A folder that was never created counts as empty. Sorting is needed because a directory is
    // listed in no fixed order.
    std::vector<std::string> task_files() {
        std::vector<std::string> out;
        if (!fs::exists(task_dir())) return out;
        for (const auto& e : fs::directory_iterator(task_dir())) out.push_back(e.path().filename().native());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Stays ahead of app and media, which are both built from it during initialization.
    fakes::TempDir home;
    std::shared_ptr<fakes::FakeApp> app = std::make_shared<fakes::FakeApp>(home / "app");
    std::shared_ptr<TranscribeInFlight> in_flight = std::make_shared<TranscribeInFlight>();
    fakes::MigratedDb db;
    fs::path media = home / "t.mp4";
    std::size_t seen_events = 0;
};

TEST_F(TranscribeMediaTest, TranscribesAVideoWithProgressCacheAndRows) {
    FakeSpeechService fake;
    EXPECT_EQ(outcome(config_for(fake)),
              R"(ok [{"idx":0,"beginMs":0,"endMs":1200,"text":"你好","speakerId":0},)"
              R"({"idx":1,"beginMs":1300,"endMs":2500,"text":"world","speakerId":null}])");
    // Compared as a full list, so a missing, repeated or reordered phase fails. Writing is
    // reported before the rows are stored and done only afterwards.
    EXPECT_EQ(events(), (std::vector<std::string>{
                            R"({"bookId":"B","phase":"extract"})",
                            R"({"bookId":"B","phase":"upload"})",
                            R"({"bookId":"B","phase":"asr"})",
                            R"({"bookId":"B","phase":"asr_polling"})",
                            R"({"bookId":"B","phase":"writing","sentences":2})",
                            R"({"bookId":"B","cached":false,"phase":"done","sentences":2})",
                        }));
    EXPECT_EQ(rows(), kRows);
    // Only the cache stays; the converted audio is gone.
    EXPECT_EQ(task_files(), std::vector<std::string>{"transcript.json"});
    // The exact bytes matter, because later runs read this file instead of asking the service.
    EXPECT_EQ(read_file(task_dir() / "transcript.json"), kCache);
    EXPECT_TRUE(in_flight->keys.empty());

    // The compressed audio went to the storage, and the task names the stored object.
    auto stored = fake.seen("POST /oss");
    ASSERT_EQ(stored.size(), 1u);
    // Part 5 is the form's key field. Its name shows that the compressed m4a was uploaded and not
    // the wav.
    EXPECT_EQ(fakes::multipart_parts(stored[0])[5].data, "d/x/audio.m4a");
    auto submitted = fake.seen("POST /api/v1/services/audio/asr/transcription");
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(header_of(submitted[0], "X-DashScope-OssResourceResolve"), "enable");
    EXPECT_NE(submitted[0].body.find(R"("file_urls":["oss://d/x/audio.m4a"])"), std::string::npos);
}

TEST_F(TranscribeMediaTest, ASecondRunServesTheCacheWithoutTheServiceAndRewritesTheRows) {
    FakeSpeechService fake;
    ASSERT_TRUE(run(config_for(fake)).ok());
    // Discards the first run's events, so the list below holds the second run alone.
    events();
    const auto requests = fake.seen().size();
    // Marks the stored rows. The cached run must clear both columns again, which proves that it
    // rewrites the rows and does not merely leave them.
    db.exec("UPDATE transcript_segments SET clean_text = 'c', paragraph = 3 WHERE book_id = 'B'");

    EXPECT_TRUE(testing::message_matches(outcome(config_for(fake)), "ok …"));
    EXPECT_EQ(events(), (std::vector<std::string>{
                            R"({"bookId":"B","phase":"extract"})",
                            R"({"bookId":"B","phase":"cache_hit","sentences":2})",
                            R"({"bookId":"B","cached":true,"phase":"done","sentences":2})",
                        }));
    // An unchanged request count shows that the second run never reached the service.
    EXPECT_EQ(fake.seen().size(), requests);
    EXPECT_EQ(rows(), kRows);
    EXPECT_EQ(task_files(), std::vector<std::string>{"transcript.json"});

    // A touched file is a new task: no cache hit.
    fs::last_write_time(media, fs::last_write_time(media) + 5s);
    EXPECT_TRUE(testing::message_matches(outcome(config_for(fake)), "ok …"));
    // The second event tells the paths apart: upload here, cache_hit for a file that is already
    // known.
    EXPECT_EQ(events()[1], R"({"bookId":"B","phase":"upload"})");
}

TEST_F(TranscribeMediaTest, ASecondRunOfTheSameFileIsRefusedWhileTheFirstIsInFlight) {
    // The held answer keeps the first run unfinished until release(), which gives the second run a
    // sure moment to collide with it.
    FakeSpeechService fake(Answers{.hold = true});
    std::promise<void> polling;
    std::once_flag once;
    app->on_emit = [&](const fakes::FakeApp::Emitted& e) {
        // A promise can be set only once and a second set_value would throw, so call_once covers
        // the phase being reported again.
        if (e.payload["phase"] == "asr_polling") std::call_once(once, [&] { polling.set_value(); });
    };
    // launch::async is required. A deferred task would start only at get(), and the wait for the
    // polling phase would never be satisfied.
    auto first = std::async(std::launch::async, [&] { return outcome(config_for(fake)); });
    // The time limit turns a first run that never starts polling into a failure instead of a hang.
    // It has to leave room for the real conversion.
    ASSERT_EQ(polling.get_future().wait_for(60s), std::future_status::ready);

    EXPECT_EQ(outcome(config_for(fake)), "该文件正在转写中，请等当前任务完成后再试");
    auto so_far = events();
    // Exactly one extract event from two calls: the refused run stops before it reports anything.
    EXPECT_EQ(std::count(so_far.begin(), so_far.end(), R"({"bookId":"B","phase":"extract"})"), 1);

    fake.release();
    EXPECT_TRUE(testing::message_matches(first.get(), "ok …"));
    // The key must be given back when the run ends, or the file would stay refused for as long as
    // the application lives.
    EXPECT_TRUE(in_flight->keys.empty());
    EXPECT_TRUE(testing::message_matches(outcome(config_for(fake)),
                                         "ok …"));  // accepted again: served from the cache
}

TEST_F(TranscribeMediaTest, RefusalsBeforeTheRunSendNoEventAndTakeNoKey) {
    FakeSpeechService fake;
    // A blank key is refused before the path is looked at; a key with blanks around it is
    // sent as it is.
    for (std::string key : {"", "  ", "\t\n\u3000"}) {
        // The path does not exist, so getting the key's message shows which check comes first. The
        // ideographic space counts as blank as well.
        auto r = transcribe_media(*app, database_of(db.registry()), TranscribeInput{"B", "/no/such.mp4", key},
                                  config_for(fake));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "未配置阿里云百炼 API Key，请在设置中填写");
    }
    // The directory has an accepted extension, so only the check for a regular file can refuse it.
    fs::create_directory(home / "d.mp4");
    auto dir = transcribe_media(*app, database_of(db.registry()),
                                TranscribeInput{"B", (home / "d.mp4").native(), "k"}, config_for(fake));
    EXPECT_TRUE(testing::message_matches(dir.error().message, "路径不是常规文件: \"…"));
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(in_flight->keys.empty());

    // This fake expects the key with its blanks. A client that trimmed it would be turned away, so
    // success shows that it is sent unchanged.
    FakeSpeechService spaced(Answers{.key = " k "});
    EXPECT_TRUE(testing::message_matches(outcome(config_for(spaced), " k "), "ok …"));
}

TEST_F(TranscribeMediaTest, RunsThatFailLeaveNoAudioNoCacheAndTheRowsAsTheyWere) {
    // Each row stops the run at a different step: extraction, the finished task, the refused key,
    // the stalled request and the empty result. In the last one the only sentence is blank and is
    // dropped, which leaves 0 sentences and ends the run before cache or rows are touched.
    struct Case {
        const char* what;
        Answers answers;
        testing::Sample sample;
        std::string expected;  // a prefix when it ends in "…"
    } cases[] = {
        {"a file without audio", Answers{}, testing::Sample::SilentVideo,
         "afconvert 抽音频失败（该文件可能无音轨）: Stream map '0:a:0' matches no streams.\n"
         "To ignore this, add a trailing '?' to the map."},
        {"a failed task", Answers{.final_status = R"({"output":{"task_status":"FAILED","message":"x"}})"},
         testing::Sample::VideoWithTone, "转写任务失败: x"},
        {"a key the service refuses", Answers{.key = "other"}, testing::Sample::VideoWithTone, "[AUTH] …"},
        {"a service that stops answering", Answers{.hang = true}, testing::Sample::VideoWithTone,
         "取上传凭证失败: …"},
        {"audio without speech", Answers{.result_body = R"({"transcripts":[{"sentences":[{"text":"  "}]}]})"},
         testing::Sample::Tone, "转写返回 0 句，请确认音频里有语音内容"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every turn starts from the same old row, so damage done by one case cannot hide in the
        // next.
        db.exec("DELETE FROM transcript_segments");
        db.exec(
            "INSERT INTO transcript_segments (book_id, idx, start_ms, end_ms, text, clean_text, paragraph) "
            "VALUES ('B', 0, 5, 6, 'old', 'c', 1)");
        fs::remove(media);
        // The sample is made before the run and not changed afterwards, so task_files() below
        // looks into the folder of the run that just failed.
        testing::make_sample(media, c.sample);
        FakeSpeechService fake(c.answers);
        EXPECT_TRUE(testing::message_matches(outcome(config_for(fake)), c.expected));
        EXPECT_EQ(rows(), kOldRows);
        EXPECT_TRUE(task_files().empty());
        EXPECT_TRUE(in_flight->keys.empty());
        auto sent = events();
        // An ASSERT, because front() and back() are undefined on an empty list.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), R"({"bookId":"B","phase":"extract"})");
        // A failed run reports where it got to but never done, so a listener cannot take it for a
        // success.
        EXPECT_EQ(sent.back().find("\"done\""), std::string::npos);
    }
}

TEST_F(TranscribeMediaTest, UploadsTheWavWhenTheM4aDoesNotConvert) {
    FakeSpeechService fake;
    auto config = config_for(fake);
    config.converter.program = home / "converter.sh";
    // The script fails whenever "ipod" appears among its arguments, which is the output format of
    // the m4a step, and passes anything else on to ffmpeg. The wav step still works that way. The
    // stream is a temporary that closes at the end of the statement, so the script is complete
    // before it is run.
    std::ofstream(config.converter.program)
        << "#!/bin/sh\ncase \"$*\" in *ipod*) exit 1;; esac\nexec ffmpeg \"$@\"\n";
    // A file made by a stream has no execute permission, and without it the converter could not be
    // started.
    fs::permissions(config.converter.program, fs::perms::owner_all);
    EXPECT_TRUE(testing::message_matches(outcome(config), "ok …"));
    auto stored = fake.seen("POST /oss");
    ASSERT_EQ(stored.size(), 1u);
    auto parts = fakes::multipart_parts(stored[0]);
    // The stored name follows the file actually sent. The RIFF check on the content confirms that
    // it is a wav and not just named like one.
    EXPECT_EQ(parts[5].data, "d/x/audio_16k_mono.wav");
    EXPECT_EQ(parts[7].data.substr(0, 4), "RIFF");
}

TEST_F(TranscribeMediaTest, ADatabaseNotYetOpenFailsTheRunButKeepsTheCacheForTheNext) {
    FakeSpeechService fake;
    // A new registry has no open database, so conversion and recognition succeed and only the
    // final write fails.
    auto r = transcribe_media(*app, database_of(std::make_shared<db::Registry>()),
                              TranscribeInput{"B", media.native(), "k"}, config_for(fake));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "Database not loaded: sqlite:ostrelume.db");
    EXPECT_EQ(events().back(), R"({"bookId":"B","phase":"writing","sentences":2})");
    // The paid-for result survives because the cache is saved before the rows are written. The
    // converted audio is removed on this path too.
    EXPECT_EQ(task_files(), std::vector<std::string>{"transcript.json"});

    // The same file with an open database finishes from the cache, and the rows that were missing
    // are written.
    EXPECT_TRUE(testing::message_matches(outcome(config_for(fake)), "ok …"));
    EXPECT_EQ(events()[1], R"({"bookId":"B","phase":"cache_hit","sentences":2})");
    EXPECT_EQ(rows(), kRows);
}

TEST(TranscriptCache, AnyParseableFileWithASegmentIsAHitAndNothingElse) {
    fakes::TempDir dir;
    const fs::path path = dir / "transcript.json";
    // A missing file is simply no hit, so the caller needs no check of its own.
    EXPECT_EQ(load_cache(path), std::nullopt);
    // Each text breaks one rule: empty, cut off, no segments, no version, a negative version,
    // 4294967296 as one more than an unsigned 32-bit number can hold, a segment without endMs, and
    // text that is not valid UTF-8. All count as a miss and not as an error, so a damaged cache
    // costs only a new transcription.
    for (std::string cache :
         {"", "{", R"({"version":1,"model":"m","segments":[]})",
          R"({"model":"m","segments":[{"idx":0,"beginMs":0,"endMs":1,"text":"a"}]})",
          R"({"version":-1,"model":"m","segments":[{"idx":0,"beginMs":0,"endMs":1,"text":"a"}]})",
          R"({"version":4294967296,"model":"m","segments":[{"idx":0,"beginMs":0,"endMs":1,"text":"a"}]})",
          R"({"version":1,"model":"m","segments":[{"idx":0,"beginMs":0,"text":"a"}]})",
          "{\"version\":1,\"model\":\"m\",\"segments\":[{\"idx\":0,\"beginMs\":0,\"endMs\":1,\"text\":"
          "\"\xff\"}]}"}) {
        std::ofstream(path) << cache;
        EXPECT_EQ(load_cache(path), std::nullopt) << cache;
    }
    // Other keys, versions and models still count; a missing speaker is null.
    std::ofstream(path)
        << R"({"version":7,"model":"other","extra":1,"segments":[{"idx":0,"beginMs":1,"endMs":2,"text":"hi"}]})";
    EXPECT_EQ(load_cache(path), (std::vector<Segment>{{0, 1, 2, "hi", std::nullopt}}));

    // Written whole, compactly, and read back the same.
    const std::vector<Segment> segments = {{0, 0, 1200, "你好", 0}, {1, 1300, 2500, "world", std::nullopt}};
    // Replaces the file written just above. The cache now has version 1 and the client's model
    // name, as in kCache.
    save_cache(path, segments);
    EXPECT_EQ(read_file(path), kCache);
    EXPECT_EQ(load_cache(path), segments);
}

TEST_F(TranscribeMediaTest, WritingReplacesTheRowsInOneTransaction) {
    {
        auto db_pool = db::app_db_pool(db.registry());
        ASSERT_TRUE(db_pool.ok());
        // The baseline row, which must outlive both failed writes below.
        ASSERT_TRUE(write_segments(db_pool->pool(), "B", {{0, 5, 6, "old", std::nullopt}}).ok());
        // The second row breaks the primary key: the first is not kept either.
        auto dup = write_segments(db_pool->pool(), "B", {{0, 1, 2, "a", 1}, {0, 3, 4, "b", 2}});
        ASSERT_FALSE(dup.ok());
        EXPECT_EQ(dup.error().message,
                  "UNIQUE constraint failed: transcript_segments.book_id, transcript_segments.idx");
        // No such book exists, so the foreign key refuses the row, and the database's message is
        // passed on unchanged.
        auto orphan = write_segments(db_pool->pool(), "nobody", {{0, 1, 2, "a", 1}});
        ASSERT_FALSE(orphan.ok());
        EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");
    }
    // The old row of 'B' is still here although the failed write was meant to replace it: removing
    // the old rows and adding the new ones succeed or fail together.
    EXPECT_EQ(
        rows(),
        R"([{"idx":0,"start_ms":5,"end_ms":6,"text":"old","speaker_id":null,"clean_text":null,"paragraph":null}])");
}

// ---- through the command catalogue -----------------------------------------------------

std::string call(const std::shared_ptr<fakes::FakeApp>& app, const std::shared_ptr<db::Registry>& registry,
                 std::string_view command, const std::string& args) {
    // Both dereferences are unchecked: the command must exist in the catalogue and args must be
    // valid JSON. Errors of the command itself come back as their message.
    auto r =
        app::run_command(*app::find_command(command), *json::parse(args), app::CommandContext{app, registry});
    if (!r.ok()) return r.error().message;
    // Expects a JSON answer. std::get throws for any other kind, so this helper fits only commands
    // that answer JSON.
    return json::dump(std::get<Json>(*r));
}

TEST_F(TranscribeMediaTest, TheCommandReadsItsInputAndAnswersTheSegments) {
    EXPECT_EQ(
        call(app, db.registry(), "transcribe_media", R"({"input":{"bookId":"B","mediaPath":"/m.mp4"}})"),
        "invalid args `input` for command `transcribe_media`: missing field `key`");
    // The path does not exist here either, so the blank key is again what decides.
    EXPECT_EQ(call(app, db.registry(), "transcribe_media",
                   R"({"input":{"bookId":"B","mediaPath":"/m.mp4","key":" "}})"),
              "未配置阿里云百炼 API Key，请在设置中填写");

    // Served from the cache, so no service is needed.
    fs::create_directories(task_dir());
    // task_dir() depends on the size and time of the media file, so the file must not change
    // between this line and the call.
    std::ofstream(task_dir() / "transcript.json") << kCache;
    Json args = {{"input", {{"bookId", "B"}, {"mediaPath", media.native()}, {"key", "k"}}}};
    EXPECT_EQ(call(app, db.registry(), "transcribe_media", json::dump(args)),
              R"([{"idx":0,"beginMs":0,"endMs":1200,"text":"你好","speakerId":0},)"
              R"({"idx":1,"beginMs":1300,"endMs":2500,"text":"world","speakerId":null}])");
    // The table was empty before, so a cache hit fills in the rows and does not only return the
    // segments.
    EXPECT_EQ(rows(), kRows);
}

// An application that refuses every asset grant, used to see how the command reports that failure.
class RefusingApp : public fakes::FakeApp {
public:
    using FakeApp::FakeApp;
    Result<void> allow_asset_path(const fs::path&, bool) override {
        return make_error("scope store is read-only");
    }
};

TEST_F(TranscribeMediaTest, AllowMediaFileOpensAcceptedFilesToTheAssetScope) {
    std::ofstream(home / "x.txt") << "x";
    EXPECT_EQ(call(app, db.registry(), "allow_media_file", json::dump(Json{{"path", media.native()}})),
              "null");
    // The canonical path is what gets opened, not the path as given, so a link grants access to
    // its target.
    EXPECT_EQ(app->allowed_assets(), std::vector<fs::path>{fs::canonical(media)});
    EXPECT_EQ(
        call(app, db.registry(), "allow_media_file", json::dump(Json{{"path", (home / "x.txt").native()}})),
        "不支持的媒体格式: .txt");
    // The file itself is acceptable, so the error can come only from the grant, and the command
    // puts its own text in front of the cause.
    auto refusing = std::make_shared<RefusingApp>(home / "other");
    EXPECT_EQ(call(refusing, db.registry(), "allow_media_file", json::dump(Json{{"path", media.native()}})),
              "授权媒体文件失败: scope store is read-only");
    // Still one entry: the refused .txt file was not opened to the asset scope.
    EXPECT_EQ(app->allowed_assets().size(), 1u);
}

}  // namespace
}  // namespace vantle::transcribe

// The speech-service client against the fake service: the exact requests, and every answer
// that ends a run with its own text.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "fakes/fake_speech_service.hpp"
#include "fakes/temp_dir.hpp"
#include "message_match.hpp"
#include "transcribe/speech_client.hpp"

// The fake's answers are written with designated initializers naming only what differs.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantle::transcribe {
namespace {

namespace fs = std::filesystem;
using fakes::FakeSpeechService;
using fakes::header_names;
using fakes::header_of;
using Answers = FakeSpeechService::Answers;
using namespace std::chrono_literals;

// Drives the speech client against a fake service and checks both the requests that go out and the
// text each run ends with. A test describes the fake's behaviour in an Answers value, builds a
// client on the fake's address, makes one or more calls, and reads the recorded requests back by
// their method and path prefix. The zero poll interval lets hundreds of polls run without waiting,
// and the one-second stall time makes an unanswered request fail soon. Parsing of the result
// document is tested at the end without any service.
SpeechClient client_for(const FakeSpeechService& fake) {
    SpeechService service;
    service.base_url = fake.base();
    service.poll_interval = 0ms;
    service.stall_time = 1s;
    return SpeechClient(service);
}

// Folds both outcomes into one string, so a single comparison checks them. The "ok " in front
// keeps a returned value from being mistaken for an error text.
std::string text_of(const Result<std::string>& r) { return r.ok() ? "ok " + *r : r.error().message; }

class SpeechClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The explicit length is needed because the data starts with a zero byte, where a plain C
        // string would end. The line break followed by two dashes resembles a multipart boundary,
        // so a form that is split or escaped carelessly would damage it.
        std::ofstream(audio, std::ios::binary) << std::string("\0\1\2audio bytes\r\n--x", 18);
    }
    fakes::TempDir dir;
    // Must stay declared after dir, because members are initialized in declaration order and this
    // path is built from dir.
    fs::path audio = dir / "audio.m4a";
};

TEST_F(SpeechClientTest, UploadsWithThePolicyFieldsInOrderAndNoKeyToTheStorage) {
    FakeSpeechService fake;
    auto client = client_for(fake);
    EXPECT_EQ(text_of(client.upload_to_dashscope("k", audio)), "ok oss://d/x/audio.m4a");

    auto policy = fake.seen("GET /api/v1/uploads");
    ASSERT_EQ(policy.size(), 1u);
    EXPECT_EQ(policy[0].line(), "GET /api/v1/uploads?action=getPolicy&model=paraformer-v2 HTTP/1.1");
    EXPECT_EQ(header_of(policy[0], "Authorization"), "Bearer k");
    EXPECT_EQ(header_of(policy[0], "User-Agent"), "vantle/0.1");

    auto stored = fake.seen("POST /oss");
    ASSERT_EQ(stored.size(), 1u);
    // The API key goes to the speech service only. The storage request is authorized by the policy
    // and signature fields of the form, so a Bearer header here would hand the key to another
    // host.
    EXPECT_EQ(header_of(stored[0], "Authorization"), std::nullopt);
    EXPECT_EQ(header_of(stored[0], "User-Agent"), "vantle/0.1");
    std::vector<std::string> names, values;
    auto parts = fakes::multipart_parts(stored[0]);
    for (const auto& p : parts) names.push_back(p.name);
    // Names are compared in order, so a form that puts the file ahead of any policy field fails
    // here.
    EXPECT_EQ(names,
              (std::vector<std::string>{"OSSAccessKeyId", "policy", "Signature", "x-oss-object-acl",
                                        "x-oss-forbid-overwrite", "key", "success_action_status", "file"}));
    // An ASSERT, because the indexing below would run past the end if a part were missing.
    ASSERT_EQ(parts.size(), 8u);
    for (std::size_t i = 0; i < 7; ++i) values.push_back(parts[i].data);
    EXPECT_EQ(values, (std::vector<std::string>{"id", "p", "s", "private", "true", "d/x/audio.m4a", "200"}));
    EXPECT_EQ(parts[7].file_name, "audio.m4a");
    EXPECT_EQ(parts[7].content_type, "application/octet-stream");
    // The file must arrive byte for byte, with the zero byte and the line break intact.
    EXPECT_EQ(parts[7].data, std::string("\0\1\2audio bytes\r\n--x", 18));
}

TEST_F(SpeechClientTest, SubmitsTheExactBodyWithTheStorageHeaderOnlyForStoredObjects) {
    FakeSpeechService fake;
    auto client = client_for(fake);
    EXPECT_EQ(text_of(client.submit_task("k", "oss://d/x/audio.m4a")), "ok t1");
    EXPECT_EQ(text_of(client.submit_task("k", "https://cdn.example/ep.mp3")), "ok t1");

    auto sent = fake.seen("POST /api/v1/services/audio/asr/transcription");
    ASSERT_EQ(sent.size(), 2u);
    // The whole body is compared as text. Keys stand in alphabetical order at each level, so
    // adding, renaming or reordering a parameter shows up here.
    EXPECT_EQ(
        sent[0].body,
        R"({"input":{"file_urls":["oss://d/x/audio.m4a"]},"model":"paraformer-v2","parameters":{"channel_id":[0],)"
        R"("diarization_enabled":true,"language_hints":["zh","en"],"timestamp_alignment_enabled":true}})");
    // Keeps just the headers this test is about, in the order they were sent, so that others can
    // change without breaking it.
    auto ours = [](const fakes::SeenRequest& r) {
        std::vector<std::string> out;
        for (auto& n : header_names(r))
            if (n == "Authorization" || n.rfind("X-DashScope", 0) == 0 || n == "Content-Type")
                out.push_back(n);
        return out;
    };
    EXPECT_EQ(ours(sent[0]), (std::vector<std::string>{"Authorization", "X-DashScope-Async",
                                                       "X-DashScope-OssResourceResolve", "Content-Type"}));
    EXPECT_EQ(header_of(sent[0], "X-DashScope-Async"), "enable");
    EXPECT_EQ(header_of(sent[0], "X-DashScope-OssResourceResolve"), "enable");
    EXPECT_EQ(header_of(sent[0], "Content-Type"), "application/json");
    EXPECT_EQ(ours(sent[1]),
              (std::vector<std::string>{"Authorization", "X-DashScope-Async", "Content-Type"}));
    EXPECT_NE(sent[1].body.find(R"(["https://cdn.example/ep.mp3"])"), std::string::npos);
}

TEST_F(SpeechClientTest, PollsUntilTheTaskEndsAndReadsTheResultWithoutTheKey) {
    FakeSpeechService fake(Answers{.running = 3});
    auto client = client_for(fake);
    int unfinished = 0;
    // The callback runs once per unfinished answer and not for the final one: three running
    // answers give three calls, and the answer that ends the task makes the fourth poll.
    EXPECT_EQ(text_of(client.poll_task("k", "t1", [&] { ++unfinished; })),
              "ok " + fake.base() + "/r/t1.json");
    EXPECT_EQ(unfinished, 3);
    auto polls = fake.seen("GET /api/v1/tasks/");
    ASSERT_EQ(polls.size(), 4u);
    EXPECT_EQ(polls[0].line(), "GET /api/v1/tasks/t1 HTTP/1.1");
    EXPECT_EQ(header_of(polls[0], "Authorization"), "Bearer k");

    auto segments = client.fetch_transcription(fake.base() + "/r/t1.json");
    ASSERT_TRUE(segments.ok()) << segments.error().message;
    // A sentence without a speaker becomes nullopt, which stays distinct from speaker 0 in the
    // first segment.
    EXPECT_EQ(*segments,
              (std::vector<Segment>{{0, 0, 1200, "你好", 0}, {1, 1300, 2500, "world", std::nullopt}}));
    auto result = fake.seen("GET /r/t1.json");
    ASSERT_EQ(result.size(), 1u);
    // The result address comes out of the service's answer, so it is fetched without the key.
    EXPECT_EQ(header_of(result[0], "Authorization"), std::nullopt);
}

TEST_F(SpeechClientTest, EncodesTheServicesTaskIdAsOnePathSegment) {
    // With no running answers the first poll is already final, so exactly one request is recorded.
    FakeSpeechService fake(Answers{.running = 0});
    auto client = client_for(fake);
    (void)client.poll_task("k", "a/../b?x=1#y", {});
    auto polls = fake.seen("GET /api/v1/tasks/");
    ASSERT_EQ(polls.size(), 1u);
    // Each slash, question mark, equals sign and hash of the id is percent-encoded. Left raw,
    // "/../" could change the path, "?x=1" would become a query and "#y" would be dropped as a
    // fragment.
    EXPECT_EQ(polls[0].line(), "GET /api/v1/tasks/a%2F..%2Fb%3Fx%3D1%23y HTTP/1.1");
}

TEST_F(SpeechClientTest, UploadFailuresEndWithTheirOwnTexts) {
    const std::string gbk_refusal = "\xBE\xDC\xBE\xF8";  // "拒绝" in GBK
    // The rows also fix the order of the checks. A 403 with a JSON body gives the [AUTH] text, but
    // a 403 with HTML gives the JSON error, so the body is parsed before the status is judged. A
    // field of the wrong type, such as the number 5 for upload_host, counts as missing.
    struct Case {
        const char* what;
        Answers answers;
        std::string key;
        std::string expected;  // a prefix when it ends in "…"
    } cases[] = {
        {"403 with JSON", Answers{.policy_status = 403, .policy_body = R"({"message":"denied"})"}, "k",
         "[AUTH] 百炼 API Key 无效或未授权（HTTP 403）。请在「API 设置」核对填的是百炼/DashScope 的 Key "
         "且已开通服务。"},
        {"a key the service refuses", Answers{}, "other",
         "[AUTH] 百炼 API Key 无效或未授权（HTTP 401）。请在「API 设置」核对填的是百炼/DashScope 的 Key "
         "且已开通服务。"},
        {"403 with HTML: parsed first", Answers{.policy_status = 403, .policy_body = "<html>no</html>"}, "k",
         "上传凭证返回非法 JSON: …"},
        {"no data", Answers{.policy_body = R"({"message":"m"})"}, "k", "上传凭证缺少字段 policy：m"},
        {"no data, no message", Answers{.policy_body = R"({})"}, "k", "上传凭证缺少字段 policy："},
        {"a field that is not text",
         Answers{.policy_body =
                     R"({"data":{"policy":"p","signature":"s","upload_dir":"d","upload_host":5}})"},
         "k", "上传凭证缺少字段 upload_host："},
        {"storage refuses with blanks", Answers{.storage_status = 403, .storage_body = "  \n "}, "k",
         "上传音频失败：HTTP 403 "},
        {"storage refusal in its own charset",
         Answers{.storage_status = 500,
                 .storage_headers = "Content-Type: text/plain; charset=GBK\r\n",
                 .storage_body = " " + gbk_refusal + " "},
         "k", "上传音频失败：HTTP 500 拒绝"},
        {"a key that would split the request", Answers{}, "k\r\nX-Injected: 1",
         "取上传凭证失败: invalid header value for Authorization"},
    };
    // A new fake for each row keeps answers and recorded requests apart. In the storage rows the
    // body is decoded by its declared charset and trimmed: a body of blanks leaves "HTTP 403 "
    // with nothing after the space, and the GBK bytes come out as 拒绝.
    for (auto& c : cases) {
        FakeSpeechService fake(c.answers);
        EXPECT_TRUE(
            testing::message_matches(text_of(client_for(fake).upload_to_dashscope(c.key, audio)), c.expected))
            << c.what;
    }
    // The service answers normally here, so both failures come from the local file. The second
    // file is never created, yet its error is about the name: the name is checked before the file
    // is read.
    FakeSpeechService fake;
    EXPECT_EQ(text_of(client_for(fake).upload_to_dashscope("k", dir / "gone.m4a")),
              "读上传文件失败: No such file or directory");
    EXPECT_EQ(text_of(client_for(fake).upload_to_dashscope("k", fs::path("bad\xff.m4a"))), "上传文件名非法");
}

TEST_F(SpeechClientTest, SubmitAndPollFailuresEndWithTheirOwnTexts) {
    auto submit = [](Answers a) {
        FakeSpeechService fake(a);
        return text_of(client_for(fake).submit_task("k", "oss://d/x/a.m4a"));
    };
    EXPECT_EQ(submit(Answers{.submit_body = R"({"message":"quota"})"}), "提交转写任务失败：quota");
    // A task_id that is the number 7 is treated as absent. Since the answer has no message either,
    // the fixed text takes its place.
    EXPECT_EQ(submit(Answers{.submit_body = R"({"output":{"task_id":7}})"}), "提交转写任务失败：无 task_id");
    EXPECT_TRUE(testing::message_matches(submit(Answers{.submit_status = 403, .submit_body = R"({})"}),
                                         "[AUTH] 百炼 API Key 无效或未授权（HTTP 403）…"));
    EXPECT_TRUE(
        testing::message_matches(submit(Answers{.submit_body = "oops"}), "提交转写任务返回非法 JSON: …"));

    auto poll = [](Answers a, int* unfinished = nullptr) {
        FakeSpeechService fake(a);
        return text_of(client_for(fake).poll_task("k", "t1", [&] {
            if (unfinished) ++*unfinished;
        }));
    };
    // The service's message is preferred. Without one, as in the next check, the status word
    // itself ends the text.
    EXPECT_EQ(poll(Answers{.final_status = R"({"output":{"task_status":"FAILED","message":"x"}})"}),
              "转写任务失败: x");
    EXPECT_EQ(poll(Answers{.final_status = R"({"output":{"task_status":"FAILED"}})"}),
              "转写任务失败: FAILED");
    // Success without a result address is still a failure, since there would be nothing to fetch.
    EXPECT_EQ(poll(Answers{.final_status = R"({"output":{"task_status":"SUCCEEDED","results":[]}})"}),
              "转写结果缺少 transcription_url（该单集可能无法识别）");
    EXPECT_TRUE(
        testing::message_matches(poll(Answers{.final_status = "not json"}), "查询转写任务返回非法 JSON: …"));

    // Any other status, or none, is unfinished: 400 of them end the wait.
    FakeSpeechService slow(Answers{.running = 1000});
    int unfinished = 0;
    // The fake would stay unfinished for 1000 polls, so the end at 400 comes from the client's own
    // limit. The callback runs for the last of them too.
    EXPECT_EQ(text_of(client_for(slow).poll_task("k", "t1", [&] { ++unfinished; })),
              "转写超时：任务长时间未完成，请稍后重试");
    EXPECT_EQ(unfinished, 400);
    EXPECT_EQ(slow.seen("GET /api/v1/tasks/").size(), 400u);
}

// The fake holds the request until it is released, which only its destructor does: the
// answer can only come from the client's own stall time.
TEST_F(SpeechClientTest, AServiceThatStopsAnsweringEndsTheRequestInsteadOfHanging) {
    FakeSpeechService fake(Answers{.hang = true});
    // The address in the error leaves off the query string that the request itself carried.
    EXPECT_TRUE(testing::message_matches(text_of(client_for(fake).upload_to_dashscope("k", audio)),
                                         "取上传凭证失败: error sending request for url (" + fake.base() +
                                             "/api/v1/uploads): …"));
    // One recorded request shows that a stalled call is not repeated.
    EXPECT_EQ(fake.seen("GET /api/v1/uploads").size(), 1u);
}

TEST(ParseTranscription, KeepsTrimmedSentencesNumberedAcrossTranscripts) {
    auto doc = json::parse(R"({"transcripts":[
        {"sentences":[{"text":" a ","begin_time":1.5,"end_time":20,"speaker_id":1},
                      {"text":"  ","begin_time":20,"end_time":30},
                      {"text":7,"begin_time":30,"end_time":40}]},
        {"sentences":"none"},
        {"sentences":[{"text":"b","begin_time":18446744073709551615,"end_time":-5,"speaker_id":2.0}]},
        {"sentences":[{"text":"c\u3000","begin_time":9223372036854775807}]}]})");
    ASSERT_TRUE(doc.ok());
    // Traced through the input: 1.5 is not an integer and becomes 0, as do the begin time above
    // the signed 64-bit range and the missing end time, while -5 and INT64_MAX are kept. Speaker
    // 2.0 is no integer either and becomes nullopt. The blank text, the number 7 and the
    // transcript whose sentences are a string are skipped without using up an index, so the
    // numbering runs 0, 1, 2. The ideographic space after "c" is trimmed like any other blank.
    EXPECT_EQ(parse_transcription(*doc),
              (std::vector<Segment>{
                  {0, 0, 20, "a", 1}, {1, 0, -5, "b", std::nullopt}, {2, INT64_MAX, 0, "c", std::nullopt}}));
    // A document of the wrong shape gives an empty list rather than an error, so the caller has to
    // decide what no sentences means.
    EXPECT_TRUE(parse_transcription(*json::parse(R"({"transcripts":{}})")).empty());
    EXPECT_TRUE(parse_transcription(*json::parse("[]")).empty());
}

}  // namespace
}  // namespace vantle::transcribe

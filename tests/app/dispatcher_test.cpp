/*
 * Checks the command catalogue from lookup to answer: names are found only in their exact form,
 * arguments are judged key by key, and an asynchronous call is answered once. The argument cases
 * form a table, each entry a test of its own, run through one helper that boils the outcome down
 * to a single string. A payload of raw bytes and the count of answers from another thread do not
 * fit that helper, so those tests use the dispatcher directly.
 */
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>

#include "app/dispatcher.hpp"
#include "fakes/case_name.hpp"
#include "fakes/fake_app.hpp"
#include "runtime/task_pool.hpp"

namespace vantle::app {
namespace {

using json::Json;

// Argument errors and errors from the body both come back as their message; only the words
// "invalid args" tell them apart, which the cases with a null error rely on.
std::string run(std::string_view name, const std::string& args_json) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return "<not found>";
    // As the shell reads a command's payload: repeated keys kept for the records to judge.
    auto args = json::parse(args_json, {.keep_duplicate_keys = true});
    EXPECT_TRUE(args.ok());
    // Bodies that get as far as the shell meet a test shell without windows.
    CommandContext context{std::make_shared<fakes::FakeApp>("/nonexistent"), nullptr};
    auto r = run_command(*spec, *args, context);
    return r.ok() ? "<ok>" : r.error().message;
}

TEST(Dispatcher, MatchesNamesExactly) {
    EXPECT_NE(find_command("get_api_key"), nullptr);
    for (auto name : {"Get_api_key", "get_api_key ", " get_api_key", "", "get_api_ke", "get_api_keyy"})
        EXPECT_EQ(find_command(name), nullptr) << name;
    EXPECT_EQ(catalogue().size(), 34u);
    // Compares addresses: the answer has to be the catalogue's own entry. A name listed twice
    // would fail too, as the one entry found cannot equal both.
    for (const auto& spec : catalogue()) EXPECT_EQ(find_command(spec.name), &spec);
}

TEST(Dispatcher, NameLengthsLeaveTheDocumentedGaps) {
    // The set is ordered, so its first and last elements are the shortest and longest lengths.
    // "get_api_key" has 11 characters and sits between the gaps 10 and 12; a new command of 12
    // would fail here.
    std::set<std::size_t> lengths;
    for (const auto& spec : catalogue()) lengths.insert(spec.name.size());
    EXPECT_EQ(*lengths.begin(), 9u);
    EXPECT_EQ(*lengths.rbegin(), 28u);
    for (std::size_t gap : {10u, 12u, 13u, 19u, 23u}) EXPECT_EQ(lengths.count(gap), 0u) << gap;
}

struct ArgCase {
    const char* command;
    const char* args;
    const char* error;  // nullptr: arguments accepted (the body then answers)
};

class ArgumentRules : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentRules, FirstFailingKeyDecides) {
    const ArgCase& c = GetParam();
    std::string got = run(c.command, c.args);
    // A null error does not ask for success: the body may still refuse, as it does for an empty
    // provider, provided the complaint is not about the arguments.
    if (c.error) EXPECT_EQ(got, c.error);
    else EXPECT_EQ(got.find("invalid args"), std::string::npos) << got;
}

// Some rules show only when cases are compared. With both keys missing, set_api_key reports
// provider, the first. A topK of -3 passes as i64 while an id of -1 fails as u64; 5.5 fails as i64
// while the integer 1 passes among the f32 values. An optional key may be absent or null, yet a
// wrong type is refused. A bad array element is reported under the array's key. Of a repeated
// provider, 5 and then "", the last counts, so the arguments pass.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ArgumentRules,
    testing::Values(
        ArgCase{"get_api_key", "{}",
                "invalid args `provider` for command `get_api_key`: command get_api_key missing required key "
                "provider"},
        ArgCase{"set_api_key", "{}",
                "invalid args `provider` for command `set_api_key`: command set_api_key missing required key "
                "provider"},
        ArgCase{"set_api_key", R"({"provider":"p"})",
                "invalid args `key` for command `set_api_key`: command set_api_key missing required key key"},
        ArgCase{"set_api_key", R"({"provider":5,"key":"k"})",
                "invalid args `provider` for command `set_api_key`: invalid type: integer `5`, expected a "
                "string"},
        // An empty provider: the body refuses it before reaching any keychain.
        ArgCase{"set_api_key", R"({"provider":"","key":"k","extra":1})", nullptr},
        ArgCase{"search_chunks_fts", R"({"bookId":"b","query":"q","topK":5.5})",
                "invalid args `topK` for command `search_chunks_fts`: invalid type: floating point `5.5`, "
                "expected i64"},
        ArgCase{
            "search_chunks_fts", R"({"bookId":"b","query":"q","topK":"5"})",
            "invalid args `topK` for command `search_chunks_fts`: invalid type: string \"5\", expected i64"},
        ArgCase{"search_chunks_fts", R"({"bookId":"b","query":"q","topK":5})", nullptr},
        ArgCase{"search_chunks_fts", R"({"bookId":"b","query":"q","topK":5,"chapterChunkIds":null})",
                nullptr},
        ArgCase{"search_chunks_fts", R"({"bookId":"b","query":"q","topK":-3})", nullptr},
        ArgCase{"search_chunks_fts", R"({"bookId":"b","query":"q","topK":5,"chapterChunkIds":[1]})",
                "invalid args `chapterChunkIds` for command `search_chunks_fts`: invalid type: integer `1`, "
                "expected a string"},
        ArgCase{"search_similar_chunks", R"({"bookId":"b","queryEmbedding":[1,0.5,-2e3],"topK":3})", nullptr},
        ArgCase{"search_similar_chunks", R"({"bookId":"b","queryEmbedding":[1,"x"],"topK":3})",
                "invalid args `queryEmbedding` for command `search_similar_chunks`: invalid type: string "
                "\"x\", expected f32"},
        ArgCase{"wiki_commit", R"({"root":"/r"})", nullptr},
        ArgCase{"wiki_commit", R"({"root":"/r","rel":null})", nullptr},
        ArgCase{"wiki_commit", R"({"root":"/r","rel":5})",
                "invalid args `rel` for command `wiki_commit`: invalid type: integer `5`, expected a string"},
        ArgCase{"wiki_write_file", R"({"root":"/r","rel":"a.md","content":"x","commit":"yes"})",
                "invalid args `commit` for command `wiki_write_file`: invalid type: string \"yes\", expected "
                "a boolean"},
        ArgCase{"mcp_tool_result", R"({"id":-1,"ok":true})",
                "invalid args `id` for command `mcp_tool_result`: invalid value: integer `-1`, expected u64"},
        ArgCase{"mcp_tool_result", R"({"id":7,"ok":true,"result":{"a":[1]}})", nullptr},
        ArgCase{"zhihu_fetch_close", R"({"junk":1})", nullptr},
        ArgCase{"get_extension_import_token", "[]", nullptr},
        // A repeated key: refused inside a chunk context, where the record says so; elsewhere
        // the last value counts.
        ArgCase{"update_chunk_contexts_batch",
                R"({"items":[{"chunkId":"c","bookId":"b","contextText":"t","chunkId":"d"}]})",
                "invalid args `items` for command `update_chunk_contexts_batch`: duplicate field `chunkId`"},
        ArgCase{"update_chunk_contexts_batch", R"({"items":[["c","b"]]})",
                "invalid args `items` for command `update_chunk_contexts_batch`: invalid length 2, expected "
                "struct ChunkContextInput with 3 elements"},
        ArgCase{"set_api_key", R"({"provider":5,"key":"k","provider":""})", nullptr},
        ArgCase{"preview_switch", R"({"branch":true})",
                "invalid args `branch` for command `preview_switch`: invalid type: boolean `true`, expected "
                "a string"}),
    [](const ::testing::TestParamInfo<ArgCase>& info) {
        // The index goes into the name because command and refused key can repeat, as
        // search_chunks_fts with topK does, and gtest demands distinct names.
        return fakes::case_name(info.index, std::string(info.param.command) + " " +
                                                std::string(fakes::refused_key(info.param.error)));
    });

TEST(Dispatcher, BytesPayloadIsRefusedForEveryKey) {
    const CommandSpec* spec = find_command("get_api_key");
    auto r = run_command(*spec, Bytes{1, 2, 3}, CommandContext{});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "invalid args `provider` for command `get_api_key`: command get_api_key "
                                 "expected a value for key provider but "
                                 "the IPC call used a bytes payload");
}

TEST(Dispatcher, AnswersEachCallExactlyOnceFromAWorker) {
    std::promise<IpcResult> answered;
    std::atomic<int> calls{0};
    // Setting a promise twice throws, so a second answer is only counted. The callback refers to
    // locals of this test, which therefore has to outlast the command; the wait on the lane below
    // sees to that.
    bool handled = dispatch_command("get_api_key", Json::object(), CommandContext{}, [&](IpcResult r) {
        if (calls++ == 0) answered.set_value(std::move(r));
    });
    // Without this stop, a command that was not taken on would leave get() waiting forever.
    ASSERT_TRUE(handled);
    auto r = answered.get_future().get();
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("missing required key provider"), std::string::npos);
    // The command ran on the sync lane, one task after another: once a later task has run,
    // the command's has ended, with every answer it was to give.
    std::promise<void> after;
    runtime::sync_lane().post([&] { after.set_value(); });
    after.get_future().wait();
    EXPECT_EQ(calls.load(), 1);
    // An unknown name is reported by the return value alone; its callback must not run.
    EXPECT_FALSE(dispatch_command("nope", Json::object(), CommandContext{}, [](IpcResult) { FAIL(); }));
}

}  // namespace
}  // namespace vantle::app

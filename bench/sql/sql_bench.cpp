// The SQL bridge against the sqlite3 command line on the same file:
//   select: the page's select of 10,000 rows x 10 columns, answered as JSON text, against
//           `sqlite3 -json` running the same query;
//   batch:  db_execute_batch with 1,000 upserts, against the same statements in one
//           sqlite3 transaction.
// Each side runs the work several times in one go (one sqlite3 process reads all rounds
// from its input), so process start-up is spread over the rounds on both sides.
// Usage: sql_bench [rounds]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "../../tests/fakes/fake_app.hpp"
#include "../../tests/fakes/temp_dir.hpp"
#include "app/dispatcher.hpp"
#include "bridges/bridges.hpp"
#include "db/registry.hpp"

// POSIX leaves this declaration to the program. It hands the child our environment.
extern char** environ;

using namespace vantle;
using json::Json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kDb = "sqlite:ostrelume.db";
constexpr int kRows = 10'000;
constexpr int kBatch = 1'000;
constexpr const char* kSelect =
    "SELECT id, title, author, lang, summary, score, weight, ratio, count, created_at FROM items";
// A new key is inserted; an existing one takes its v and n from excluded, the row that could not
// be inserted.
constexpr const char* kUpsert =
    "INSERT INTO kv (k, v, n) VALUES (?, ?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v, n = excluded.n";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Being noreturn lets Page::call end with it without returning a value.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "sql_bench: %s\n", what.c_str());
    std::exit(1);
}

// Runs sqlite3 with its input from a file and its output thrown away; answers the time.
double time_sqlite3(const std::vector<std::string>& args, const std::filesystem::path& input) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // sqlite3 still has to format its whole output, but no terminal or disk slows the writing.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("sqlite3"));
    // The pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // cast is there because posix_spawnp takes non-const pointers.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid;
    // posix_spawnp returns the error number itself, not -1, so anything but 0 is a failure.
    if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ) != 0)
        fail("cannot start sqlite3");
    int status = 0;
    waitpid(pid, &status, 0);
    // Taken right after the child ends, so the time runs from spawn to exit and leaves out the
    // clean-up.
    double ms = ms_since(start);
    posix_spawn_file_actions_destroy(&actions);
    // The exit code only has a meaning if the process exited normally, so WIFEXITED is asked
    // first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("sqlite3 failed");
    return ms;
}

// Plays the page's part: finds a bridge operation by name, runs it and waits for its reply, which
// makes the calls strictly sequential.
struct Page {
    std::shared_ptr<fakes::FakeApp> app;
    bridges::Bridge bridge;

    IpcResult call(const std::string& op, Json args) {
        for (const auto& o : bridge.ops) {
            if (o.name != op) continue;
            std::promise<IpcResult> done;
            bridges::BridgeCall c{"main", {true, ""}, std::nullopt, std::move(args), app, nullptr, {}};
            // The promise works whether the operation replies at once or from another thread. The
            // callback holds done by reference, so call must not return before the reply, which
            // get() ensures. Moving args inside the loop is fine because a match always returns.
            o.run(std::move(c), [&](IpcResult r) { done.set_value(std::move(r)); });
            return done.get_future().get();
        }
        fail("no operation " + op);
    }
    void execute(const std::string& sql) {
        auto r = call("execute", Json{{"db", kDb}, {"query", sql}});
        if (!r.ok()) fail(sql + ": " + r.error().message);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    fakes::TempDir dir;
    auto registry = std::make_shared<db::Registry>();
    Page page{std::make_shared<fakes::FakeApp>(dir.path()), bridges::sql_bridge(registry)};
    if (!page.call("load", Json{{"db", kDb}}).ok()) fail("load failed");
    // In WAL mode readers and a writer do not block each other, which suits a file that the
    // sqlite3 process opens beside the registry.
    page.execute("PRAGMA journal_mode = WAL");
    // The recursive query counts i from 1 to kRows. Quotes and non-ASCII text give the JSON
    // writers escaping and multi-byte work. Row 97, for instance, has the author "0" in quotes (97
    // % 97) and a summary of 27 characters (20 + 97 % 30).
    page.execute("CREATE TABLE items (id TEXT PRIMARY KEY, title TEXT, author TEXT, lang TEXT, summary TEXT, "
                 "score REAL, "
                 "weight REAL, ratio REAL, count INTEGER, created_at INTEGER);"
                 "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < " +
                 std::to_string(kRows) +
                 ") INSERT INTO items SELECT printf('book-%08d', i), '书名 Title number ' || i, 'Author \"' "
                 "|| (i % 97) || '\"', "
                 "'zh', substr('一段摘要 a summary line that runs on for a while ', 1, 20 + i % 30), i * "
                 "0.37, i / 7.0, "
                 "(i % 13) / 13.0, i % 1000, 1700000000000 + i FROM r;"
                 "CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL, n INTEGER NOT NULL);");
    // The peer opens the file directly, so this path must match the place where load puts kDb
    // under the app's directory.
    std::filesystem::path file = dir.path() / "config" / "ostrelume.db";

    // ---- select ----
    std::filesystem::path select_script = dir.path() / "select.sql";
    {
        std::ofstream out(select_script);
        for (int i = 0; i < rounds; ++i) out << kSelect << ";\n";
    }
    // The result is dropped on purpose; only the second, identical run counts.
    time_sqlite3({"-json", file.string()}, select_script);  // warm the file cache
    double peer_select = time_sqlite3({"-json", file.string()}, select_script);
    std::size_t bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        auto r = page.call("select", Json{{"db", kDb}, {"query", kSelect}});
        if (!r.ok()) fail(r.error().message);
        // Adds up the text of all rounds; the report divides by rounds to give the size of one
        // answer.
        bytes += std::get<RawJson>(*r).text.size();
    }
    double ours_select = ms_since(start);

    // ---- batch ----
    const app::CommandSpec* command = app::find_command("db_execute_batch");
    // Builds the body of one call. The keys are the same in every round, while the values change:
    // round 2, i = 5 writes key-5 with "value 2-5" and n = 2005.
    auto batch_args = [](int round) {
        std::string text = R"({"statements":[)";
        for (int i = 0; i < kBatch; ++i) {
            if (i) text += ',';
            // kUpsert can go into the JSON string as it is because it holds no double quote or
            // backslash.
            text += R"({"sql":")" + std::string(kUpsert) + R"(","params":["key-)" + std::to_string(i) +
                    R"(","value )" + std::to_string(round) + "-" + std::to_string(i) + R"(",)" +
                    std::to_string(round * kBatch + i) + "]}";
        }
        return text + "]}";
    };
    std::filesystem::path batch_script = dir.path() / "batch.sql";
    {
        std::ofstream out(batch_script);
        for (int round = 0; round < rounds; ++round) {
            // One transaction per round; without it sqlite3 would commit each upsert separately
            // and the comparison would not be even.
            out << "BEGIN;\n";
            for (int i = 0; i < kBatch; ++i)
                out << "INSERT INTO kv (k, v, n) VALUES ('key-" << i << "', 'peer " << round << "-" << i
                    << "', " << round * kBatch + i
                    << ") ON CONFLICT(k) DO UPDATE SET v = excluded.v, n = excluded.n;\n";
            out << "COMMIT;\n";
        }
    }
    std::vector<std::string> texts;
    // The bodies are built before the clock starts, so only parsing and running them is timed.
    for (int round = 0; round < rounds; ++round) texts.push_back(batch_args(round));
    auto run_batch = [&](const std::string& text) {
        auto args = json::parse(text);  // the IPC entry parses the call's body
        if (!args.ok()) fail(args.error().message);
        auto r = app::run_command(*command, std::move(args).value(), app::CommandContext{page.app, registry});
        if (!r.ok()) fail(r.error().message);
    };
    // Also inserts all the keys, so the timed rounds, and the peer's after them, all take the
    // update path on the same rows.
    run_batch(texts[0]);  // warm
    start = Clock::now();
    for (const auto& text : texts) run_batch(text);
    double ours_batch = ms_since(start);
    double peer_batch = time_sqlite3({file.string()}, batch_script);

    // Both totals cover the same number of rounds, so the ratios can use them undivided.
    std::printf("select %d rows x 10 columns (%.1f MB of JSON): vantle %.2f ms, sqlite3 -json %.2f ms, ratio "
                "%.2f (target <= 2)\n",
                kRows, double(bytes) / rounds / 1e6, ours_select / rounds, peer_select / rounds,
                ours_select / peer_select);
    std::printf("batch of %d upserts in one transaction: vantle %.2f ms, sqlite3 %.2f ms, ratio %.2f (target "
                "<= 1.5)\n",
                kBatch, ours_batch / rounds, peer_batch / rounds, ours_batch / peer_batch);
    std::fflush(stdout);
    // Ends the process without running destructors or exit handlers. It need not flush stdio
    // either, so the fflush has to come first.
    std::_Exit(0);
}

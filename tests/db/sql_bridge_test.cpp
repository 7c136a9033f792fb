/*
 * Exercises the operations a page uses on its database: load, execute, select, select_text and
 * close. Most tests call the page_* functions directly on a Registry opened by the fixture, and
 * the last one goes through the bridge's operation table and its callbacks. Page calls share one
 * connection, so a transaction begun in one call is still open in the next, while native code
 * takes separate connections from the pool. Errors are compared as exact text, and rows either in
 * the compact form that is sent or rebuilt as objects by a helper.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "bridges/bridges.hpp"
#include "db/page_ops.hpp"
#include "fakes/case_name.hpp"
#include "fakes/fake_app.hpp"
#include "fakes/row_objects.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::db {
namespace {

using json::Json;
using namespace std::chrono_literals;

constexpr const char* kDb = "sqlite:ostrelume.db";

class SqlBridge : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page_load(registry, Json{{"db", kDb}}, folder()).ok()); }

    // A subfolder that does not exist beforehand, so load has to create it, and a stray file
    // written one level up can be noticed.
    std::filesystem::path folder() const { return dir.path() / "config"; }

    // The answer of execute, or the error text.
    Json execute(const std::string& sql, Json values = Json::array(), const char* db = kDb) {
        // Success gives an object and failure a string, so tests can check is_object() for success
        // or compare with a Json string for an error.
        auto r = page_execute(registry, Json{{"db", db}, {"query", sql}, {"values", values}});
        if (!r.ok()) return Json(r.error().message);
        return std::get<Json>(*r);
    }

    // The rows as JSON text, or "error: " and the text.
    std::string select(const std::string& sql, Json values = Json::array()) {
        // The rows may sit in memory or in a file, so the text is fetched through answer_text
        // before it is turned into one object per row.
        auto r = page_select(registry, Json{{"db", kDb}, {"query", sql}, {"values", values}});
        if (!r.ok()) return "error: " + r.error().message;
        return fakes::row_objects_text(fakes::answer_text(std::get<RawJson>(*r)));
    }

    // Destroyed after the registry, which is declared below it, so the database is released before
    // the folder's destructor runs.
    fakes::TempDir dir;
    Registry registry;
};

// The name is joined to the app's folder, so anything that could lead out of it is refused:
// separators of both kinds, "..", and an empty name. The prefix must be "sqlite:" in lower case.
// "a..b" is refused too, although it has no separator.
TEST_F(SqlBridge, RefusesConnectionStringsThatAreNotABareFileName) {
    for (const char* url : {"sqlite:../x.db", "sqlite:/tmp/x.db", "sqlite:a/b.db", "sqlite:a\\b.db",
                            "sqlite:", "sqlite:a..b", "postgres:x.db", "x.db", "SQLITE:x.db"}) {
        auto r = page_load(registry, Json{{"db", url}}, folder());
        ASSERT_FALSE(r.ok()) << url;
        EXPECT_EQ(r.error().message, std::string("invalid connection string \"") + url +
                                         "\": expected \"sqlite:\" followed by a file name without a folder");
    }
    // The length of 10 keeps the NUL and the "b" behind it. A C string would end at "sqlite:a",
    // which on its own looks like a valid name.
    auto nul = page_load(registry, Json{{"db", std::string("sqlite:a\0b", 10)}}, folder());
    EXPECT_FALSE(nul.ok());
    // Nothing was created beside or above the folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.db"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a"));
    // SetUp put only ostrelume.db in this folder, so each other entry was left by a refused call.
    std::size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder()))
        files += e.path().filename() == "ostrelume.db" ? 0 : 1;
    EXPECT_EQ(files, 0u);
}

TEST_F(SqlBridge, LoadCreatesThePrivateFolderAndTheFile) {
    EXPECT_TRUE(std::filesystem::exists(folder() / "ostrelume.db"));
    struct stat st {};
    ASSERT_EQ(stat(folder().c_str(), &st), 0);
    // Only the owner may enter the folder, and the mask drops the file type bits from the mode.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The connection string is well formed but was never loaded, which is a different error from a
    // malformed one, and execute does not open it on demand.
    EXPECT_EQ(execute("SELECT 1", Json::array(), "sqlite:other.db"),
              Json("Database not loaded: sqlite:other.db"));
}

TEST_F(SqlBridge, ScriptsAndRollbackReachTheSameConnection) {
    ASSERT_TRUE(execute("CREATE TABLE t (v INTEGER)").is_object());
    // The script leaves its transaction open on purpose. The next call sees the row only because
    // it runs on the same connection.
    EXPECT_EQ(execute("BEGIN; INSERT INTO t VALUES (1);"), (Json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
    EXPECT_EQ(select("SELECT count(*) AS n FROM t"), R"([{"n":1}])");
    // A native connection does not see what the page has not committed.
    {
        auto pool = registry.find(kDb);
        // A connection from the pool is separate from the page's, so it reads the last committed
        // state, which has no rows. The block hands it back before the page goes on.
        auto conn = pool->acquire();
        ASSERT_TRUE(conn.ok());
        auto st = (*conn)->prepare("SELECT count(*) FROM t");
        ASSERT_TRUE(st.ok() && *st->step());
        EXPECT_EQ(st->int64(0), 0);
    }
    ASSERT_TRUE(execute("ROLLBACK").is_object());
    EXPECT_EQ(select("SELECT count(*) AS n FROM t"), R"([{"n":0}])");

    // The runner's form: a wrapped script that fails half-way leaves nothing behind, and
    // its later separate ROLLBACK finds no transaction.
    EXPECT_EQ(execute("BEGIN IMMEDIATE;\nINSERT INTO t VALUES (2);\nINSERT INTO nope VALUES (1);\nCOMMIT;"),
              Json("no such table: nope"));
    EXPECT_EQ(select("SELECT count(*) AS n FROM t"), R"([{"n":0}])");
    // The error proves that the failed script was already rolled back: had its transaction stayed
    // open, this ROLLBACK would succeed.
    EXPECT_EQ(execute("ROLLBACK;"), Json("cannot rollback - no transaction is active"));
    // No BEGIN is involved here, so the error of the second statement is reported as it is,
    // without a failing rollback hiding it.
    EXPECT_EQ(execute("ALTER TABLE t ADD COLUMN w; ALTER TABLE t ADD COLUMN w;"),
              Json("duplicate column name: w"));

    // A failure inside a transaction the page began earlier leaves that transaction to the page.
    ASSERT_TRUE(execute("BEGIN").is_object());
    // Naming the column keeps this insert valid whether or not the script above left column w in
    // the table.
    ASSERT_TRUE(execute("INSERT INTO t (v) VALUES (3)").is_object());
    EXPECT_EQ(execute("INSERT INTO nope VALUES (1)"), Json("no such table: nope"));
    // The commit succeeds and row 3 stays, so the failed insert did not end the transaction. Only
    // a transaction begun by the failing call itself is rolled back for the page.
    ASSERT_TRUE(execute("COMMIT").is_object());
    EXPECT_EQ(select("SELECT v FROM t"), R"([{"v":3}])");
}

TEST_F(SqlBridge, RowsAffectedCountsOnlyRowsTheStatementsChanged) {
    // The count is summed over the script: two rows from the INSERT and none from the two CREATE
    // statements or the trailing comment.
    EXPECT_EQ(execute("CREATE TABLE x (a); INSERT INTO x VALUES (1), (2); CREATE INDEX xi ON x (a); -- done"),
              (Json{{"rowsAffected", 2}, {"lastInsertId", 2}}));
    // SQLite's own change counter keeps the value of the last INSERT, UPDATE or DELETE, so read
    // naively it would still say 2 after a CREATE or a SELECT. The zeros here and below check that
    // such a stale count is not passed on.
    EXPECT_EQ(execute("CREATE TABLE y (a)")["rowsAffected"], 0);
    EXPECT_EQ(execute("UPDATE x SET a = a + 1")["rowsAffected"], 2);
    EXPECT_EQ(execute("SELECT * FROM x")["rowsAffected"], 0);
    EXPECT_EQ(execute("  -- nothing\n ")["rowsAffected"], 0);
}

// A page that reloads calls load again on an open database. It must get a connection as good as
// new, without leftovers from the page before.
TEST_F(SqlBridge, RepeatedLoadResetsThePageConnection) {
    ASSERT_TRUE(execute("CREATE TABLE t (v)").is_object());
    // This comes before the BEGIN because SQLite ignores a change of foreign_keys inside a
    // transaction.
    ASSERT_TRUE(execute("PRAGMA foreign_keys = OFF").is_object());
    ASSERT_TRUE(execute("BEGIN; INSERT INTO t VALUES (1)").is_object());
    ASSERT_TRUE(page_load(registry, Json{{"db", kDb}}, folder()).ok());
    // The table was committed and stays. The row belonged to the open transaction and is gone.
    EXPECT_EQ(select("SELECT count(*) AS n FROM t"), R"([{"n":0}])");
    EXPECT_EQ(select("PRAGMA foreign_keys"), R"([{"foreign_keys":1}])");
}

// Foreign keys are a setting of each connection in SQLite and are not stored in the file, so the
// page's connection and one from the pool are checked separately.
TEST_F(SqlBridge, EveryConnectionEnforcesForeignKeysAndWaitsWhenBusy) {
    ASSERT_TRUE(execute("CREATE TABLE p (id TEXT PRIMARY KEY);"
                        "CREATE TABLE c (p TEXT NOT NULL REFERENCES p (id) ON DELETE CASCADE);"
                        "INSERT INTO p VALUES ('a'); INSERT INTO c VALUES ('a');")
                    .is_object());
    EXPECT_EQ(execute("INSERT INTO c VALUES ('zz')"), Json("FOREIGN KEY constraint failed"));
    EXPECT_EQ(select("SELECT * FROM pragma_foreign_keys, pragma_busy_timeout"),
              R"([{"foreign_keys":1,"timeout":5000}])");

    auto pool = registry.find(kDb);
    auto tx = pool->begin();
    ASSERT_TRUE(tx.ok());
    auto orphan = tx->execute("INSERT INTO c VALUES (?)", "zz");
    ASSERT_FALSE(orphan.ok());
    EXPECT_EQ(orphan.error().message, "FOREIGN KEY constraint failed");
    // The refused insert undid only itself, so the transaction is still usable. The answer is 1
    // although a row of c goes too, because rows deleted by a cascade are not counted.
    EXPECT_EQ(*tx->execute("DELETE FROM p WHERE id = ?", "a"), 1u);
    {
        auto st = tx->prepare("SELECT (SELECT count(*) FROM c), (SELECT timeout FROM pragma_busy_timeout)");
        ASSERT_TRUE(st.ok() && *st->step());
        EXPECT_EQ(st->int64(0), 0);  // the cascade ran
        EXPECT_EQ(st->int64(1), 5000);
    }
}

// A query, its values as JSON text, and the expected rows or the error with its prefix.
struct BindCase {
    const char* sql;
    const char* values;
    const char* rows;
};

class Binding : public SqlBridge, public ::testing::WithParamInterface<BindCase> {};

TEST_P(Binding, MapsValuesAndPlaceholders) {
    const BindCase& c = GetParam();
    EXPECT_EQ(select(c.sql, *json::parse(c.values)), c.rows);
}

// A plain ? takes the next value, while $N, ?N and :N pick value N counted from 1, so "$2, $1"
// with x and y gives y and x, and $1 may be used twice. typeof() shows the stored kind: booleans
// become integers, and arrays and objects are bound as their JSON text, where db_execute_batch
// refuses them. A placeholder beyond the list is an error naming the value it needed, and is not
// bound as NULL.
INSTANTIATE_TEST_SUITE_P(
    Values, Binding,
    ::testing::Values(
        BindCase{"SELECT ? AS a, ? AS b", R"([1, "x"])", R"([{"a":1,"b":"x"}])"},
        BindCase{"SELECT $2 AS a, $1 AS b", R"(["x", "y"])", R"([{"a":"y","b":"x"}])"},
        BindCase{"SELECT ?2 AS a, ?1 AS b, :1 AS c", R"(["x", "y"])", R"([{"a":"y","b":"x","c":"x"}])"},
        BindCase{"SELECT $1 AS a, $1 AS b", R"([7])", R"([{"a":7,"b":7}])"},
        BindCase{"SELECT typeof(?) AS t, ? AS v", R"([1, 1])", R"([{"t":"integer","v":1}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"([1.5])", R"([{"t":"real","v":1.5}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"([true])", R"([{"t":"integer","v":1}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"([false])", R"([{"t":"integer","v":0}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"([null])", R"([{"t":"null","v":null}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"(["s"])", R"([{"t":"text","v":"s"}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"([[1, "a"]])", R"([{"t":"text","v":"[1,\"a\"]"}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"([{"k": null}])",
                 R"([{"t":"text","v":"{\"k\":null}"}])"},
        BindCase{"SELECT typeof($1) AS t, $1 AS v", R"([-9223372036854775808])",
                 R"([{"t":"integer","v":-9223372036854775808}])"},
        BindCase{"SELECT typeof($1) AS t", R"([18446744073709551615])", R"([{"t":"real"}])"},
        BindCase{"SELECT ? AS a, ? AS b", R"([1])",
                 "error: not enough values for the statement: 1 given, value 2 needed"},
        BindCase{"SELECT $3 AS a", R"([1, 2])",
                 "error: not enough values for the statement: 2 given, value 3 needed"},
        BindCase{"SELECT 1 AS a; SELECT 2 AS b", R"([])", "error: select takes exactly one statement"},
        BindCase{"SELEC 1", R"([])", "error: near \"SELEC\": syntax error"}),
    [](const ::testing::TestParamInfo<BindCase>& info) {
        return fakes::case_name(info.index, std::string(info.param.sql) + " " + info.param.values);
    });

TEST_F(SqlBridge, ScriptStatementsTakeTheirValuesInTurn) {
    ASSERT_TRUE(execute("CREATE TABLE t (a, b)").is_object());
    // The values form one list for the whole script. The first statement takes 1 and 2, the plain
    // ? of the second goes on with 3, and $1 still means the first value of the list, which gives
    // the row (3, 1).
    EXPECT_EQ(
        execute("INSERT INTO t VALUES (?, ?); INSERT INTO t VALUES (?, $1);", Json{1, 2, 3})["rowsAffected"],
        2);
    EXPECT_EQ(select("SELECT a, b FROM t ORDER BY rowid"), R"([{"a":1,"b":2},{"a":3,"b":1}])");
}

TEST_F(SqlBridge, RowsComeBackCompactlyWithTheColumnNamesOnce) {
    // Returns the answer as it is sent, without the helper that rebuilds objects, since the exact
    // text is what is checked here.
    auto raw = [&](const std::string& sql) {
        auto r = page_select(registry, Json{{"db", kDb}, {"query", sql}});
        return r.ok() ? fakes::answer_text(std::get<RawJson>(*r)) : "error: " + r.error().message;
    };
    // Values lie in one flat list, row after row. A blob becomes an array of byte values, infinity
    // becomes null as JSON has no form for it, and the invalid byte ff becomes U+FFFD.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it has to pass as integer
    // digits. The expected literal is split before "b" because a C++ hex escape would otherwise
    // take that letter as another digit.
    EXPECT_EQ(
        raw("SELECT 3 AS z, 2.5 AS a, 'q\"\\\n\t' || char(1) AS s, NULL AS n, x'00ff10' AS b, 1e999 AS inf, "
            "'栖页😀' AS u, CAST(x'61ff62' AS TEXT) AS bad, 9007199254740993 AS big, -0.0 AS neg"),
        "{\"columns\":[\"z\",\"a\",\"s\",\"n\",\"b\",\"inf\",\"u\",\"bad\",\"big\",\"neg\"],"
        "\"values\":[3,2.5,\"q\\\"\\\\\\n\\t\\u0001\",null,[0,255,16],null,\"栖页😀\",\"a\xEF\xBF\xBD"
        "b\",9007199254740993,-0],\"rows\":1}");
    // An empty result still names its columns, so the page can tell it from a statement that has
    // none.
    EXPECT_EQ(raw("SELECT 1 AS a WHERE 0"), R"({"columns":["a"],"values":[],"rows":0})");
    // Repeated names stay as SQLite gives them; the page keeps the last value under each.
    EXPECT_EQ(raw("SELECT 1 AS a, 2 AS a UNION ALL SELECT 3, 4"),
              R"({"columns":["a","a"],"values":[1,2,3,4],"rows":2})");
    auto many =
        select("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 3) SELECT i FROM r");
    EXPECT_EQ(many, R"([{"i":1},{"i":2},{"i":3}])");
    // A statement that writes is run by select as well, answering what it returns; one
    // that returns no columns answers its row count all the same.
    ASSERT_TRUE(execute("CREATE TABLE t (v)").is_object());
    EXPECT_EQ(select("INSERT INTO t VALUES (5) RETURNING v"), R"([{"v":5}])");
    EXPECT_EQ(raw("INSERT INTO t VALUES (6)"), R"({"columns":[],"values":[],"rows":0})");
}

TEST_F(SqlBridge, OneTextComesBackAsItsBytes) {
    ASSERT_TRUE(execute("CREATE TABLE t (k, v)").is_object());
    // One row each for text that JSON would have to escape, for NULL and for a number.
    ASSERT_TRUE(execute("INSERT INTO t VALUES (1, ?), (2, NULL), (3, 42)", Json::array({"栖页\n\"<b>\"\t"}))
                    .is_object());
    auto text = [&](const std::string& sql, Json values) {
        auto r = page_select_text(registry, Json{{"db", kDb}, {"query", sql}, {"values", values}});
        if (!r.ok()) return "error: " + r.error().message;
        // The answer is plain bytes and not JSON, so the quotes, the newline and the tab must come
        // back unescaped.
        const auto& bytes = std::get<Bytes>(*r);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string v = "SELECT v FROM t WHERE k = ?";
    EXPECT_EQ(text(v, Json{1}), "栖页\n\"<b>\"\t");
    // NULL and no row alike answer no bytes; a number answers its text.
    EXPECT_EQ(text(v, Json{2}), "");
    EXPECT_EQ(text(v, Json{9}), "");
    EXPECT_EQ(text(v, Json{3}), "42");
    EXPECT_EQ(text("SELECT 1; SELECT 2", Json::array()), "error: select_text takes exactly one statement");
}

TEST_F(SqlBridge, ALongAnswerSpillsIntoItsMemoryFileAsItIsWritten) {
    // About 2.5 MB of rows: more than one spill, and a tail after the last one.
    auto r = page_select(
        registry,
        Json{{"db", kDb},
             {"query", "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 40000) "
                       "SELECT i, printf('%050d', i) || '栖' AS t FROM r"}});
    ASSERT_TRUE(r.ok()) << r.error().message;
    auto& answer = std::get<RawJson>(*r);
    ASSERT_TRUE(answer.file.is_open());
    // What was spilled is in the file and what came after the last spill is still in text. The
    // whole answer is the file followed by the text, so a reader that takes only one of them loses
    // rows.
    EXPECT_GE(answer.file.size(), 2 * kSpillSize);
    EXPECT_LT(answer.text.size(), kSpillSize);
    auto parsed = json::parse(fakes::answer_text(answer));
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    const Json& values = parsed->at("values");
    ASSERT_EQ(parsed->at("rows"), 40000);
    // With two columns in a flat list, row i sits at 2i - 2 and 2i - 1: row 1 at 0 and 1, row
    // 40000 at 79998 and 79999. Checking each value finds anything lost or repeated where one
    // spill ends and the next begins.
    for (int i = 1; i <= 40000; ++i) {
        ASSERT_EQ(values[std::size_t(2 * i - 2)], i);
        // Room for the 50 padded digits and the closing NUL.
        char t[64];
        std::snprintf(t, sizeof t, "%050d", i);
        ASSERT_EQ(values[std::size_t(2 * i - 1)], std::string(t) + "栖");
    }
    // A short answer stays in memory.
    auto small = page_select(registry, Json{{"db", kDb}, {"query", "SELECT 1 AS a"}});
    ASSERT_TRUE(small.ok());
    EXPECT_FALSE(std::get<RawJson>(*small).file.is_open());
}

// If new readers could overtake a waiting load, a steady run of commands could keep it waiting
// without end. The order forced here is a reader at work, then a writer waiting, then a second
// reader that has to queue behind the writer.
TEST_F(SqlBridge, AWaitingLoadBlocksNewReaders) {
    constexpr const char* kSecond = "sqlite:second.db";
    std::atomic<bool> loaded{false};
    std::atomic<bool> late_read{false};
    std::thread loader, late;
    {
        auto command = registry.read();  // a native command at work
        loader = std::thread([&] {
            EXPECT_TRUE(registry.load(kSecond, folder()).ok());
            loaded = true;
        });
        while (registry.writers_waiting() == 0) std::this_thread::sleep_for(1ms);
        // Started only after the load is known to be waiting. Started earlier, it could be let in
        // rightly and the test would prove nothing.
        late = std::thread([&] {
            auto guard = registry.read();
            // It got in only after the waiting load had registered its database.
            EXPECT_NE(registry.find(guard, kSecond), nullptr);
            late_read = true;
        });
        // Once the reader waits (or, were it let in, has read), the checks mean something.
        while (registry.readers_waiting() == 0 && !late_read) std::this_thread::yield();
        // The first read lock is still held here, so neither thread may have got through.
        EXPECT_FALSE(loaded.load());
        EXPECT_FALSE(late_read.load());
    }
    // Both threads are joined after the block has released the first lock, as the load waits for
    // that lock and the late reader for the load.
    loader.join();
    late.join();
    EXPECT_TRUE(loaded.load());
    EXPECT_TRUE(late_read.load());
}

// Sends calls without waiting for the answers before them, as a page does, and checks that they
// still run in the order they were made.
TEST_F(SqlBridge, TheBridgeAnswersPageCallsInArrivalOrder) {
    auto reg = std::make_shared<Registry>();
    bridges::Bridge bridge = bridges::sql_bridge(reg);
    ASSERT_EQ(bridge.name, "sql");
    std::map<std::string, const bridges::BridgeOp*> ops;
    // The map points into bridge.ops, so the bridge must outlive it and its list must stay
    // unchanged. Two operations of one name would collapse into one entry and fail the count
    // below.
    for (const auto& op : bridge.ops) ops[op.name] = &op;
    ASSERT_EQ(ops.size(), 5u);
    auto app = std::make_shared<fakes::FakeApp>(dir.path() / "bridge");
    auto call = [&](const char* op, Json args) {
        // Shared with the callback, so the promise lives until the answer arrives, which may be
        // after call() has returned.
        auto done = std::make_shared<std::promise<IpcResult>>();
        auto answer = done->get_future();
        bridges::BridgeCall c{"main", {}, std::nullopt, std::move(args), app, nullptr, {}};
        ops.at(op)->run(std::move(c), [done](IpcResult r) { done->set_value(std::move(r)); });
        return answer;
    };
    ASSERT_TRUE(call("load", Json{{"db", kDb}}).get().ok());
    // Through the bridge the folder comes from the app, not from the caller: the config folder
    // inside the app's own directory.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "bridge" / "config" / "ostrelume.db"));
    ASSERT_TRUE(call("execute", Json{{"db", kDb}, {"query", "CREATE TABLE o (n)"}}).get().ok());
    std::vector<std::future<IpcResult>> pending;
    // All 100 inserts are under way before the first answer is awaited. Rows get rising rowids as
    // they are inserted, so the table itself records the order of execution.
    for (int n = 0; n < 100; ++n)
        pending.push_back(
            call("execute", Json{{"db", kDb}, {"query", "INSERT INTO o VALUES (?)"}, {"values", {n}}}));
    for (auto& p : pending) ASSERT_TRUE(p.get().ok());
    // The inner query sorts by rowid and group_concat joins the numbers, so one text, "0,1,2" and
    // so on up to 99, shows the whole order at once.
    auto rows =
        call("select", Json{{"db", kDb},
                            {"query", "SELECT group_concat(n) AS s FROM (SELECT n FROM o ORDER BY rowid)"}})
            .get();
    ASSERT_TRUE(rows.ok());
    std::string expected;
    for (int n = 0; n < 100; ++n) expected += (n ? "," : "") + std::to_string(n);
    EXPECT_EQ(fakes::row_objects_text(fakes::answer_text(std::get<RawJson>(*rows))),
              R"([{"s":")" + expected + R"("}])");
    ASSERT_TRUE(call("close", Json{{"db", kDb}}).get().ok());
    // After close the name is unknown again, and a query gets the same error as for a database
    // that was never loaded.
    auto gone = call("select", Json{{"db", kDb}, {"query", "SELECT 1"}}).get();
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().message, "Database not loaded: sqlite:ostrelume.db");
}

}  // namespace
}  // namespace vantle::db

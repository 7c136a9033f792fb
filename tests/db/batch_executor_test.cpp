/*
 * Runs the db_execute_batch command and the pool calls beneath it against a real SQLite file in a
 * temporary folder. A batch goes through fixed stages: its list of statements is read, the
 * database is looked up, the statements run in one transaction, and the commit comes last. Tests
 * stop it at each stage and compare the error text, then read the tables back to see that nothing
 * stayed. The database must have been loaded through the registry first, and the registry's read
 * and write locks keep a reload away from a running command.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/dispatcher.hpp"
#include "db/db_frame.hpp"
#include "db/page_ops.hpp"
#include "fakes/case_name.hpp"
#include "fakes/fake_app.hpp"
#include "fakes/row_objects.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::db {
namespace {

using json::Json;
using namespace std::chrono_literals;

// The command's answer as text: "null" or the error.
std::string batch(const std::shared_ptr<Registry>& registry, const std::string& statements) {
    // The caller passes only the list, as JSON text, and it is wrapped here into the command's
    // argument object. The parse is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    auto args = json::parse(R"({"statements":)" + statements + "}");
    EXPECT_TRUE(args.ok()) << statements;
    auto r = app::run_command(*app::find_command("db_execute_batch"), *args,
                              app::CommandContext{nullptr, registry});
    if (!r.ok()) return r.error().message;
    return json::dump(std::get<Json>(*r));
}

TEST(BatchCommand, AnswersDatabaseNotLoadedBeforeThePageOpenedIt) {
    // A null registry and a registry with nothing loaded answer the same text, and even an empty
    // list needs the database.
    EXPECT_EQ(batch(nullptr, "[]"), "Database not loaded: sqlite:ostrelume.db");
    auto registry = std::make_shared<Registry>();
    EXPECT_EQ(batch(registry, R"([{"sql":"SELECT 1"}])"), "Database not loaded: sqlite:ostrelume.db");
    // The statements are read first: a bad list is refused even without a database.
    EXPECT_EQ(batch(registry, R"([{"params":[]}])"),
              "invalid args `statements` for command `db_execute_batch`: missing field `sql`");
}

// One list the reader must refuse, with the part of the message that differs between cases.
struct ReadCase {
    const char* statements;
    const char* reason;  // after "invalid args `statements` for command `db_execute_batch`: "
};

class BatchStatementReading : public ::testing::TestWithParam<ReadCase> {};

// The registry is empty, so a command that looked for its database first would answer "Database
// not loaded" instead of the expected reason.
TEST_P(BatchStatementReading, RefusesBadListsBeforeAnyDatabaseWork) {
    EXPECT_EQ(batch(std::make_shared<Registry>(), GetParam().statements),
              std::string("invalid args `statements` for command `db_execute_batch`: ") + GetParam().reason);
}

// A statement may be an object or an array of sql, params and expected_rows. The array cases show
// both bounds: no elements and four elements are refused. The last case has a good first
// statement, so the whole list is read before anything runs.
INSTANTIATE_TEST_SUITE_P(
    Records, BatchStatementReading,
    ::testing::Values(
        ReadCase{R"({"sql":"x"})", "invalid type: map, expected a sequence"},
        ReadCase{R"([[]])", "invalid length 0, expected struct BatchStatement with 3 elements"},
        ReadCase{R"([["x", [], null, 1]])",
                 "invalid length 4, expected struct BatchStatement with 3 elements"},
        ReadCase{R"(["x"])", "invalid type: string \"x\", expected struct BatchStatement"},
        ReadCase{R"([{"sql":5}])", "invalid type: integer `5`, expected a string"},
        ReadCase{R"([{"sql":"x","params":null}])", "invalid type: null, expected a sequence"},
        ReadCase{R"([{"sql":"x","params":{}}])", "invalid type: map, expected a sequence"},
        ReadCase{R"([{"sql":"x","expected_rows":-1}])", "invalid value: integer `-1`, expected u64"},
        ReadCase{R"([{"sql":"x","expected_rows":1.5}])", "invalid type: floating point `1.5`, expected u64"},
        ReadCase{R"([{"sql":"x"},{"sql":"y","params":[],"expected_rows":"1"}])",
                 "invalid type: string \"1\", expected u64"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // GoogleTest needs a distinct name for each case, and two of these reasons are the same
        // text, so the index is passed along with it.
        return fakes::case_name(info.index, info.param.reason);
    });

// Opens the app database in a fresh folder for each test and gives access to it on the page's
// side, through page_execute and page_select, while the tests drive the native side.
class BatchExecutor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registry->load(APP_DB_URL, dir.path()).ok());
        // Table c checks its reference only at COMMIT, which lets a batch fail there and not at
        // the statement. Table v declares no column types, so SQLite stores values as they were
        // bound and typeof() shows the kind the binder chose.
        page("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
             "CREATE TABLE p (id TEXT PRIMARY KEY);"
             "CREATE TABLE c (p TEXT REFERENCES p (id) DEFERRABLE INITIALLY DEFERRED);"
             "CREATE TABLE v (a, b);");
    }

    void page(const std::string& sql) {
        // A failed ASSERT leaves only this helper. The test that called it goes on and is reported
        // as failed.
        ASSERT_TRUE(page_execute(*registry, Json{{"db", APP_DB_URL}, {"query", sql}}).ok()) << sql;
    }

    std::string rows(const std::string& sql) {
        auto r = page_select(*registry, Json{{"db", APP_DB_URL}, {"query", sql}});
        return r.ok() ? fakes::row_objects_text(std::get<RawJson>(*r).text) : r.error().message;
    }

    // Declared before the registry and so destroyed after it: the registry lets go of the database
    // before the folder's destructor runs.
    fakes::TempDir dir;
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
};

// A batch, the answer it must give, and the settings rows that prove whether it was kept or
// undone.
struct RunCase {
    std::string statements;
    std::string answer;
    std::string settings;  // the settings rows afterwards
};

class BatchRuns : public BatchExecutor, public ::testing::WithParamInterface<RunCase> {};

// The row "keep" is committed before the batch, so a rollback has to remove the batch's own work
// and leave this row alone.
TEST_P(BatchRuns, CommitsAllOrNothing) {
    const RunCase& c = GetParam();
    page("INSERT INTO settings VALUES ('keep', 'v')");
    EXPECT_EQ(batch(registry, c.statements), c.answer);
    EXPECT_EQ(rows("SELECT key, value FROM settings ORDER BY key"), c.settings);
}

// The first statement of most cases: it succeeds, and must not stay when a later one fails.
const std::string kInsert =
    R"j({"sql":"INSERT INTO settings (key, value) VALUES (?, ?)","params":["t1","v1"]})j";
// The settings rows when a batch left nothing behind: just the row the test put there first.
const std::string kKeep = R"j([{"key":"keep","value":"v"}])j";

// Puts a statement after the insert of t1. Messages count statements from 1, so a failure of the
// added one is reported as number 2.
std::string after_insert(const std::string& second) { return "[" + kInsert + "," + second + "]"; }

// The failures cover a row count other than expected_rows (1 expected, 0 changed), a value of an
// unsupported kind, a constraint, a syntax error, too few values and two statements in one text.
// They carry the statement's number. The last case has none, because there it is the COMMIT that
// fails and not one of the statements.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRuns,
    ::testing::Values(
        RunCase{"[]", "null", kKeep},
        RunCase{
            after_insert(
                R"j({"sql":"UPDATE settings SET value = ? WHERE key = ?","params":["v2","t1"],"expected_rows":1})j"),
            "null", R"j([{"key":"keep","value":"v"},{"key":"t1","value":"v2"}])j"},
        RunCase{after_insert(
                    R"j({"sql":"DELETE FROM settings WHERE key = ?","params":["nope"],"expected_rows":1})j"),
                "第 2 条语句 CAS 未命中：预期影响 1 行，实际影响 0 行", kKeep},
        RunCase{after_insert(
                    R"j({"sql":"INSERT INTO settings (key, value) VALUES (?, ?)","params":["t2",{"a":1}]})j"),
                "第 2 条语句：参数只支持 null / 数字 / 字符串，数组与对象请先序列化成字符串", kKeep},
        RunCase{after_insert(
                    R"j({"sql":"INSERT INTO settings (key, value) VALUES (?, ?)","params":["keep","x"]})j"),
                "第 2 条语句失败：UNIQUE constraint failed: settings.key", kKeep},
        RunCase{after_insert(R"j({"sql":"INSRT INTO settings VALUES (1)"})j"),
                "第 2 条语句失败：near \"INSRT\": syntax error", kKeep},
        RunCase{after_insert(R"j({"sql":"DELETE FROM settings WHERE key = ?","params":[]})j"),
                "第 2 条语句失败：the statement has 1 placeholders but 0 values were given", kKeep},
        RunCase{after_insert(R"j({"sql":"DELETE FROM settings; DELETE FROM p"})j"),
                "第 2 条语句失败：the statement text must hold exactly one statement", kKeep},
        // The array form, without a row check.
        RunCase{
            R"j([["UPDATE settings SET value = ? WHERE key = ?", ["x", "keep"]], ["DELETE FROM settings WHERE key = 'none'"]])j",
            "null", R"j([{"key":"keep","value":"x"}])j"},
        // A deferred foreign key fails the COMMIT itself: still nothing stays.
        RunCase{after_insert(R"j({"sql":"INSERT INTO c VALUES ('orphan')"})j"),
                "FOREIGN KEY constraint failed", kKeep}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
        return fakes::case_name(info.index, info.param.answer);
    });

TEST_F(BatchExecutor, BindsParametersByKind) {
    // Booleans become the integers 1 and 0. 18446744073709551615 is 2^64 - 1, beyond SQLite's
    // signed 64-bit integers, so it is bound as a real, and the nearest double is 2^64, read back
    // as 18446744073709551616. The largest signed value, 9223372036854775807, still fits and stays
    // an integer.
    EXPECT_EQ(batch(registry, R"j([{"sql":"INSERT INTO v VALUES (?, ?)","params":[true, 1.5]},
                                  {"sql":"INSERT INTO v VALUES (?, ?)","params":[18446744073709551615, -7]},
                                  {"sql":"INSERT INTO v VALUES (?, ?)","params":[null, "s"]},
                                  {"sql":"INSERT INTO v VALUES (?, ?)","params":[9223372036854775807, false]}])j"),
              "null");
    EXPECT_EQ(rows("SELECT typeof(a) AS ta, a, typeof(b) AS tb, b FROM v ORDER BY rowid"),
              R"([{"ta":"integer","a":1,"tb":"real","b":1.5},)"
              R"({"ta":"real","a":18446744073709551616,"tb":"integer","b":-7},)"
              R"({"ta":"null","a":null,"tb":"text","b":"s"},)"
              R"({"ta":"integer","a":9223372036854775807,"tb":"integer","b":0}])");
}

// Shows that a reload cannot slip in under a running command, not even between its commit and its
// end.
TEST_F(BatchExecutor, AppDbPoolHoldsTheReadLockForTheCommandsLife) {
    std::atomic<bool> loaded{false};
    std::thread loader;
    {
        // This object carries the read lock. The load below needs the registry to itself and can
        // proceed only once the enclosing block destroys it.
        auto db = app_db_pool(registry);
        ASSERT_TRUE(db.ok());
        // The thread object lives outside the block, because joining it while db still holds the
        // lock would wait forever.
        loader = std::thread([&] {
            EXPECT_TRUE(registry->load(APP_DB_URL, dir.path()).ok());
            loaded = true;
        });
        while (registry->writers_waiting() == 0) std::this_thread::sleep_for(1ms);
        // The command still works while the load waits for it.
        auto tx = db->begin_immediate();
        // Taking the transaction after the loader has queued up is the point: a command that
        // already holds its lock must not be stopped by a waiting writer.
        ASSERT_TRUE(tx.ok());
        EXPECT_EQ(*tx->execute("INSERT INTO settings VALUES (?, ?)", "a", std::optional<std::string>("1")),
                  1u);
        ASSERT_TRUE(tx->commit().ok());
        // The command's hold outlasts its transaction: the load still waits.
        EXPECT_EQ(registry->readers(), 1);
        EXPECT_FALSE(loaded.load());
    }
    // The block has ended and released the lock, so the load can finish. The committed row is
    // still there after it, as loading an open database again keeps its data.
    loader.join();
    EXPECT_TRUE(loaded.load());
    EXPECT_EQ(rows("SELECT key FROM settings"), R"([{"key":"a"}])");
}

TEST_F(BatchExecutor, ATransactionRollsBackUnlessCommitted) {
    auto db = app_db_pool(registry);
    ASSERT_TRUE(db.ok());
    {
        // No commit follows, so the end of the block destroys the transaction and its insert must
        // go with it.
        auto tx = db->begin();
        ASSERT_TRUE(tx.ok());
        ASSERT_TRUE(tx->execute("INSERT INTO settings VALUES ('gone', 'x')").ok());
    }
    {
        auto conn = db->connection();
        ASSERT_TRUE(conn.ok());
        // The script opens a transaction and never ends it, so the connection is handed back in
        // the middle of one.
        ASSERT_TRUE((*conn)->exec("BEGIN; INSERT INTO settings VALUES ('left open', 'x')").ok());
    }  // a connection goes back to the pool clean
    EXPECT_EQ(rows("SELECT count(*) AS n FROM settings"), R"([{"n":0}])");
    auto clock_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    // Takes the system clock before and after now_ms(). The bounds are inclusive since all three
    // readings may fall in the same millisecond.
    auto before = clock_ms();
    auto now = now_ms();
    EXPECT_GE(now, before);
    EXPECT_LE(now, clock_ms());
}

}  // namespace
}  // namespace vantle::db

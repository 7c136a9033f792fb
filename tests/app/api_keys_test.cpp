// The API-key commands against the real Secret Service of scripts/test-env.sh, checked
// from the outside with secret-tool.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "app/api_keys.hpp"
#include "app/dispatcher.hpp"
#include "support/process.hpp"

namespace vantle::app {
namespace {

using json::Json;
using namespace std::chrono_literals;

bool inside_test_env() { return std::getenv("VANTLE_TEST_ENV_INNER") != nullptr; }

// A macro because GTEST_SKIP returns from the function it stands in; a helper function would only
// end itself, and a test body calling it would run on.
#define REQUIRE_TEST_KEYRING() \
    if (!inside_test_env()) GTEST_SKIP() << "needs the private keyring of scripts/test-env.sh"

// A tool that cannot be run gives a recorded failure and an empty outcome, and the test goes on;
// whether the tool succeeded is left to the caller. The 30 s limit replaces one set in options.
process::Outcome run_tool(const std::vector<std::string>& argv, process::Options options = {}) {
    options.time_limit = 30s;
    auto r = process::run(argv, options);
    EXPECT_TRUE(r.ok()) << argv[0] << ": " << (r.ok() ? "" : r.error().message);
    return r.ok() ? std::move(r).value() : process::Outcome{};
}

// A failed lookup is read as a missing entry. The output is returned untrimmed, so keys with
// blanks at the ends can be compared exactly.
std::optional<std::string> lookup(const std::string& service, const std::string& account) {
    auto o = run_tool({"secret-tool", "lookup", "service", service, "account", account});
    if (!o.success()) return std::nullopt;
    return o.out;
}

// The value travels in an environment variable and printf adds no line break, so quotes,
// backslashes and blanks reach the keyring unchanged. The "sh" after the script is its $0, which
// makes service $1 and account $2. A failed assertion ends only this helper, not the test.
void seed(const std::string& service, const std::string& account, const std::string& value) {
    process::Options options;
    options.set_env = {{"SEED_VALUE", value}};
    auto o =
        run_tool({"sh", "-c",
                  "printf %s \"$SEED_VALUE\" | secret-tool store --label=seed service \"$1\" account \"$2\"",
                  "sh", service, account},
                 options);
    ASSERT_TRUE(o.success()) << o.err;
}

// secret-tool heads each item it finds with its path in brackets, so every "[/" in the output is
// taken as one item.
int item_count(const std::string& service, const std::string& account) {
    auto o = run_tool({"secret-tool", "search", "--all", "service", service, "account", account});
    int n = 0;
    for (std::size_t at = o.out.find("[/"); at != std::string::npos; at = o.out.find("[/", at + 1)) ++n;
    return n;
}

IpcResult call(std::string_view command, const Json& args) {
    return run_command(*find_command(command), args, CommandContext{});
}

// The store below the commands, which take only the app's providers: tests name providers
// of their own.
std::string get_key(const std::string& provider) {
    auto r = api_keys::get_api_key(provider);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : "<error>";
}

void set_key(const std::string& provider, const std::string& key) {
    auto r = api_keys::set_api_key(provider, key);
    ASSERT_TRUE(r.ok()) << r.error().message;
}

// Every test uses providers of its own, so tests running side by side in the one test
// keyring never see each other's entries.
class ApiKeys : public testing::Test {
protected:
    void SetUp() override { REQUIRE_TEST_KEYRING(); }
    // gtest runs TearDown after a skipped SetUp too, hence the second check. Both services are
    // cleared because seeding and copying can leave entries in either.
    void TearDown() override {
        if (!inside_test_env()) return;
        for (const auto& p : used_)
            for (const char* service : {"vantle", "ostrelume"})
                run_tool({"secret-tool", "clear", "service", service, "account", p});
    }
    // Joins test name, suffix and process id. A second name within one test needs a suffix of its
    // own, or it would be the same entry again.
    std::string provider(const std::string& suffix = "") {
        return use(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix + "-" +
                   std::to_string(::getpid()));
    }
    // A name cleared again after the test.
    std::string use(std::string name) {
        used_.push_back(name);
        return name;
    }

private:
    std::vector<std::string> used_;
};

// Storing an empty key is how a key is cleared; set_key asserts success, so clearing what was
// never stored must not be an error.
TEST_F(ApiKeys, AMissingKeyReadsAsEmptyAndClearingItSucceeds) {
    auto p = provider();
    EXPECT_EQ(get_key(p), "");
    set_key(p, "");
    EXPECT_EQ(get_key(p), "");
}

// A key of blanks alone is kept, not taken as empty. Each value gets its own provider through the
// suffix, so no earlier entry can answer for it.
TEST_F(ApiKeys, AStoredKeyReadsBackExactly) {
    int i = 0;
    for (const std::string& key :
         std::vector<std::string>{" sk-1 ", "   ", "密钥-✓", "a\"b\\c'd", std::string(4096, 'k')}) {
        auto p = provider(std::to_string(i++));
        set_key(p, key);
        EXPECT_EQ(lookup("vantle", p), key);
        EXPECT_EQ(get_key(p), key);
        EXPECT_EQ(lookup("ostrelume", p), std::nullopt) << "only the current service is written";
    }
}

TEST_F(ApiKeys, StoringAgainReplacesTheKeyEvenInAnEntryMadeByAnotherTool) {
    auto p = provider();
    set_key(p, "first");
    set_key(p, "second");
    EXPECT_EQ(get_key(p), "second");
    EXPECT_EQ(item_count("vantle", p), 1);

    // An entry this store did not make has to be found by service and account and overwritten; a
    // second entry beside it would make the count 2.
    auto q = provider("-seeded");
    seed("vantle", q, "from secret-tool");
    EXPECT_EQ(get_key(q), "from secret-tool");
    set_key(q, "ours");
    EXPECT_EQ(lookup("vantle", q), "ours");
    EXPECT_EQ(get_key(q), "ours");
    EXPECT_EQ(item_count("vantle", q), 1);
}

TEST_F(ApiKeys, AKeyOnlyUnderTheOlderServiceIsCopiedForwardAndKept) {
    auto p = provider();
    seed("ostrelume", p, "old-key");
    // Reading is what copies: this call answers the older entry and also leaves it under "vantle".
    EXPECT_EQ(get_key(p), "old-key");
    EXPECT_EQ(lookup("vantle", p), "old-key");
    EXPECT_EQ(lookup("ostrelume", p), "old-key");

    // The current service wins over the older one.
    auto q = provider("-both");
    seed("ostrelume", q, "old");
    seed("vantle", q, "current");
    EXPECT_EQ(get_key(q), "current");
}

TEST_F(ApiKeys, AClearedKeyStaysClearedEvenWithAnOlderEntry) {
    auto p = provider();
    seed("ostrelume", p, "leaked");
    EXPECT_EQ(get_key(p), "leaked");  // now under both services
    // Clearing has to remove both entries: with the older one left, the next read would copy it
    // forward and the cleared key would be back.
    set_key(p, "");
    EXPECT_EQ(lookup("vantle", p), std::nullopt);
    EXPECT_EQ(lookup("ostrelume", p), std::nullopt);
    EXPECT_EQ(get_key(p), "");
}

TEST_F(ApiKeys, AnEmptyProviderIsRefused) {
    for (auto args : {Json{{"provider", ""}}, Json{{"provider", ""}, {"key", "k"}},
                      Json{{"provider", ""}, {"key", ""}}}) {
        auto r = call(args.contains("key") ? "set_api_key" : "get_api_key", args);
        ASSERT_FALSE(r.ok()) << json::dump(args);
        EXPECT_EQ(r.error().message, "钥匙串条目的账户名不能为空");
    }
}

TEST_F(ApiKeys, TheCommandsNameOnlyTheAppsProviders) {
    const std::string huge(5 << 20, 'a');
    // Names are matched exactly: a trailing blank, other capitals or a path around a known name is
    // refused.
    for (const std::string& name : {std::string("../.."), std::string("deepseek "), std::string("DeepSeek"),
                                    std::string("siliconflow/../deepseek"), provider(), huge}) {
        for (const auto& [command, args] :
             {std::pair{"set_api_key", Json{{"provider", name}, {"key", "sk-probe"}}},
              std::pair{"get_api_key", Json{{"provider", name}}}}) {
            auto r = call(command, args);
            ASSERT_FALSE(r.ok()) << command << " " << name.substr(0, 40);
            EXPECT_EQ(r.error().message, "不支持的 API Key 提供方");
        }
        // The huge name of 5 * 1,048,576 bytes cannot go on secret-tool's command line, as Linux
        // limits a single argument to 128 KiB.
        if (name.size() < 100) {
            EXPECT_EQ(item_count("vantle", name), 0) << name;
        }
    }
    // One of the app's own names goes through to the keychain.
    const std::string bocha = use("bocha");
    ASSERT_TRUE(call("set_api_key", {{"provider", bocha}, {"key", "sk-bocha"}}).ok());
    EXPECT_EQ(lookup("vantle", bocha), "sk-bocha");
    auto r = call("get_api_key", {{"provider", bocha}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::get<Json>(*r), Json("sk-bocha"));
}

TEST_F(ApiKeys, AStoredValueThatIsNotUtf8IsAReadErrorNotAMissingKey) {
    auto p = provider();
    // The bytes 0xFF and 0xFE occur in no valid UTF-8. An empty answer would look like a missing
    // key, so an error is demanded.
    seed("vantle", p, "\xFF\xFE key");
    auto r = api_keys::get_api_key(p);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "钥匙串中保存的值不是有效的 UTF-8 文本");
}

// The probe runs one operation in a process of its own, against a session bus of its own.
std::string probe() { return std::string(VANTLE_BINARY_DIR) + "/test-programs/api_key_probe"; }

struct ProbeAnswer {
    std::string answer;
    long long ms = -1;
};

// The last operation's answer and time from the probe's output.
ProbeAnswer last_answer(const std::string& out) {
    ProbeAnswer a;
    // The output ends in an answer line and a line with its milliseconds. From
    // "ok:1\nerror:x\n1502\n" the backward search takes 1502 as ms and "error:x" as answer, and
    // passes over the earlier operation's line.
    std::size_t end = out.find_last_not_of('\n');
    if (end == std::string::npos) return a;
    std::size_t ms_line = out.rfind('\n', end);
    if (ms_line == std::string::npos) return a;
    a.ms = std::atoll(out.c_str() + ms_line + 1);
    std::size_t answer_line = out.rfind('\n', ms_line - 1);
    a.answer = out.substr(answer_line == std::string::npos ? 0 : answer_line + 1,
                          ms_line - (answer_line == std::string::npos ? 0 : answer_line + 1));
    return a;
}

TEST(ApiKeysKeychainDown, ALockedKeyringAnswersAnErrorWithinTheTimeLimit) {
    REQUIRE_TEST_KEYRING();
    // A keyring of its own (its own bus, runtime and data folders): locking it must not
    // touch the keyring the other tests share. With a display, unlocking it shows a prompt
    // nobody answers.
    auto home = std::filesystem::temp_directory_path() / ("vantle-locked-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    process::Options options;
    options.set_env = {{"HOME", home.string()},
                       {"XDG_DATA_HOME", (home / "data").string()},
                       {"XDG_RUNTIME_DIR", (home / "runtime").string()}};
    options.time_limit = 60s;
    // The probe's path is the script's $0. The eval takes over the settings the daemon prints, and
    // && lets the get run only after the set and the lock succeeded.
    auto r = process::run(
        {"dbus-run-session", "--", "sh", "-c",
         "eval \"$(printf pw | gnome-keyring-daemon --unlock --components=secrets)\" >/dev/null; "
         "\"$0\" set p k 5000 && \"$0\" lock && \"$0\" get p 1500",
         probe()},
        options);
    // Done before the assertions, since a failing ASSERT returns and would leave the folder
    // behind.
    std::filesystem::remove_all(home);
    ASSERT_TRUE(r.ok()) << r.error().message;
    ASSERT_FALSE(r->timed_out) << r->out << r->err;
    EXPECT_NE(r->out.find("ok:1\n"), std::string::npos) << "the probe could not lock its keyring: " << r->out;
    auto last = last_answer(r->out);
    EXPECT_EQ(last.answer, "error:钥匙串没有响应：可能已锁定，请解锁后重试") << r->out;
    // The get was given 1500, so a shorter time would mean that it failed without waiting for the
    // keyring.
    EXPECT_GE(last.ms, 1500);
    EXPECT_LT(last.ms, 5000);
}

TEST(ApiKeysKeychainDown, NoReachableKeychainAnswersAnErrorAtOnce) {
    REQUIRE_TEST_KEYRING();
    process::Options options;
    options.unset_env = {"DISPLAY"};
    options.set_env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantle-bus"}};
    options.time_limit = 30s;
    // Both operations are given 5000 but have to end within 2000 ms, so the error cannot come from
    // a wait running out.
    for (const std::vector<std::string>& op :
         {std::vector<std::string>{"get", "p", "5000"}, {"set", "p", "k", "5000"}}) {
        std::vector<std::string> argv{probe()};
        argv.insert(argv.end(), op.begin(), op.end());
        auto r = process::run(argv, options);
        ASSERT_TRUE(r.ok()) << r.error().message;
        auto last = last_answer(r->out);
        // This also catches output last_answer could not read, whose ms of -1 would pass the time
        // check below.
        EXPECT_EQ(last.answer.rfind("error:", 0), 0u) << r->out;
        EXPECT_NE(last.answer, "error:钥匙串没有响应：可能已锁定，请解锁后重试");
        EXPECT_LT(last.ms, 2000);
    }
}

}  // namespace
}  // namespace vantle::app

/*
 * Runs two commands through the dispatcher, first with no extension server and then with one on a
 * port the system picks. The context passed in is a default one, so the port and token in the
 * answers have to come from the server started in this process. The checks for a missing server
 * must therefore stay ahead of start_server.
 */
#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "extension_server/server.hpp"
#include "fakes/fake_app.hpp"
#include "fakes/temp_dir.hpp"

namespace vantle::app {
namespace {

using json::Json;

// The command's text, or its error prefixed with "error: ".
std::string run(std::string_view name, Json args = Json::object()) {
    auto r = run_command(*find_command(name), CallPayload{std::move(args)}, CommandContext{});
    if (!r.ok()) return "error: " + r.error().message;
    return std::get<Json>(r.value()).get<std::string>();
}

TEST(EndpointCommands, ReadTheEndpointOfTheRunningServer) {
    const Json video{{"videoId", "AbC-123_xyz"}};
    EXPECT_EQ(run("get_extension_import_token"), "error: 插件导入通道未启动");
    EXPECT_EQ(run("get_youtube_player_url", video), "error: 本地播放服务未启动");
    // The id is checked first, so a bad one is reported even without a server.
    EXPECT_EQ(run("get_youtube_player_url", {{"videoId", "abc"}}), "error: 无效的 YouTube 视频 ID");

    fakes::TempDir tmp;
    extension_server::Options options;
    // Port 0 asks the system for a free port, so the expected texts below are built from
    // server->port().
    options.ports = {0};
    auto server = extension_server::start_server(std::make_shared<fakes::FakeApp>(tmp.path()), options);
    ASSERT_NE(server, nullptr);
    std::string port = std::to_string(server->port());
    EXPECT_EQ(run("get_extension_import_token", {{"ignored", 1}}),
              R"({"token":")" + server->token() + R"(","port":)" + port + "}");
    EXPECT_EQ(run("get_youtube_player_url", video), "http://127.0.0.1:" + port + "/youtube/AbC-123_xyz");
    // The same eleven characters passed just above; the trailing slash alone makes the id invalid.
    EXPECT_EQ(run("get_youtube_player_url", {{"videoId", "AbC-123_xyz/"}}), "error: 无效的 YouTube 视频 ID");
}

}  // namespace
}  // namespace vantle::app

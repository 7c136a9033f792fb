// Our web-view application shell on GTK 3 and WebKitGTK. This header names no GTK type,
// so start-up code can assemble the shell without the toolkit's headers.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "app/setup_app.hpp"
#include "bridges/bridge.hpp"
#include "bridges/scope_store.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/managed_state.hpp"
#include "support/ipc_value.hpp"

namespace vantle::shell {

// Answers false when the name is not a command of the system.
using CommandHandler =
    std::function<bool(std::string_view name, CallPayload args, runtime::AppHandlePtr app, Reply reply)>;
using SetupStep = std::function<Result<void>(app::SetupTarget&)>;

struct ShellOptions {
    // Lets WebKitWebDriver drive the window; only builds for tests offer it.
    bool automation = false;
};

class ShellBuilder {
public:
    ShellBuilder();
    ~ShellBuilder();

    ShellBuilder& bridge(bridges::Bridge bridge);

    // One value per type; a second value of the same type is a fatal error of the builder.
    template <class T>
    ShellBuilder& manage(std::shared_ptr<T> value) {
        auto r = state().manage<T>(std::move(value));
        if (!r.ok()) fatal(r.error().message);
        return *this;
    }

    ShellBuilder& setup(SetupStep step);
    // The file-system and asset scopes, shared with the bridges that widen or check them.
    ShellBuilder& scopes(std::shared_ptr<bridges::ScopeStore> scopes);
    ShellBuilder& command_handler(CommandHandler handler);

    // Runs the event loop on the calling thread until the user quits; answers the exit
    // status, or an error when the shell cannot start.
    Result<int> run(app::AppContext context, ShellOptions options = {});

private:
    runtime::ManagedState& state();
    [[noreturn]] static void fatal(const std::string& message);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantle::shell

// A bridge is a named group of page-callable operations ("plugin:sql|load"), plus an
// optional script injected into the application's pages. The shell checks every call
// against the access list before an operation runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridges/access_list.hpp"
#include "runtime/app_handle.hpp"
#include "support/ipc_value.hpp"

namespace vantle::bridges {

struct BridgeCall {
    std::string window;  // the calling window's label, decided by the shell
    CallerOrigin origin;
    std::optional<int> scope;  // the command scope of the matching grant
    CallPayload payload;
    runtime::AppHandlePtr app;
    const AccessList* access = nullptr;
    std::string doc;  // the calling document's id, as its page gives it
};

enum class OpThread {
    Main,      // GTK main thread; must not block (dialogs answer later through the reply)
    Worker,    // the task pool
    Blocking,  // the growable pool, for long blocking work
};

struct BridgeOp {
    std::string name;  // the part after '|'
    OpThread thread = OpThread::Worker;
    std::function<void(BridgeCall, Reply)> run;
};

struct Bridge {
    std::string name;  // "sql" gives the operations "plugin:sql|..."
    // A JS function expression run at document start in the app's own top frames, given
    // send(command, body) to call the shell with.
    std::string page_script;
    std::vector<BridgeOp> ops;
    // Runs once when the shell starts, in registration order.
    std::function<Result<void>(runtime::AppHandle&)> init;
};

// The call's JSON arguments read as the record T ("missing field `path`", ...).
template <class T>
Result<T> read_args(const BridgeCall& call) {
    if (!std::holds_alternative<json::Json>(call.payload)) return make_error("expected JSON arguments");
    return json::read<T>(std::get<json::Json>(call.payload));
}

// The arguments of operations on a resource the bridge handed out earlier.
struct ResourceArgs {
    std::uint64_t rid = 0;
};

// Wraps a synchronous operation body.
inline std::function<void(BridgeCall, Reply)> sync_op(std::function<IpcResult(const BridgeCall&)> body) {
    return [body = std::move(body)](BridgeCall call, Reply reply) { reply(body(call)); };
}

}  // namespace vantle::bridges

template <>
struct vantle::json::Record<vantle::bridges::ResourceArgs> {
    static constexpr std::string_view name = "ResourceArgs";
    static constexpr auto fields = std::make_tuple(field("rid", &vantle::bridges::ResourceArgs::rid));
};

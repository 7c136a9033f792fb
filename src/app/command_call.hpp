// One command call as a body sees it: the arguments read by key, and what the shell lends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/app_handle.hpp"
#include "support/ipc_value.hpp"
#include "support/json.hpp"

namespace vantle::db {
class AppDb;
class Registry;
}  // namespace vantle::db

namespace vantle::app {

// Supplied by the shell, never by the caller.
struct CommandContext {
    runtime::AppHandlePtr app;
    std::shared_ptr<db::Registry> sql;
};

class CommandCall {
public:
    CommandCall(std::string_view command, CallPayload payload, CommandContext context)
        : command_(command), payload_(std::move(payload)), context_(std::move(context)) {}

    std::string_view command() const { return command_; }
    const CommandContext& context() const { return context_; }

    // A required argument: absent is "command {} missing required key {}".
    template <class T>
    Result<T> arg(std::string_view key) const {
        auto slot = lookup(key);
        if (!slot.ok()) return std::move(slot).error();
        if (*slot == nullptr)
            return arg_error(key, "command " + std::string(command_) + " missing required key " +
                                      std::string(key));
        auto r = json::read<T>(**slot);
        if (!r.ok()) return arg_error(key, r.error().message);
        return std::move(r).value();
    }

    // An optional argument: absent and null both mean none; a present value of the wrong
    // type fails like a required one.
    template <class T>
    Result<std::optional<T>> optional_arg(std::string_view key) const {
        auto slot = lookup(key);
        if (!slot.ok()) return std::move(slot).error();
        if (*slot == nullptr || (*slot)->is_null()) return std::optional<T>{};
        auto r = json::read<T>(**slot);
        if (!r.ok()) return arg_error(key, r.error().message);
        return std::optional<T>{std::move(r).value()};
    }

    const CallPayload& payload() const { return payload_; }

private:
    // The value under key, nullptr when absent; an error for a bytes payload.
    Result<const json::Json*> lookup(std::string_view key) const {
        if (std::holds_alternative<Bytes>(payload_))
            return arg_error(key, "command " + std::string(command_) + " expected a value for key " +
                                      std::string(key) + " but the IPC call used a bytes payload");
        return json::find_key(std::get<json::Json>(payload_), key);
    }

    Error arg_error(std::string_view key, const std::string& reason) const {
        return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                          "`: " + reason);
    }

    std::string_view command_;
    CallPayload payload_;
    CommandContext context_;
};

// db::app_db_pool on the registry the call's context lends (db/db_frame.hpp).
Result<db::AppDb> app_db_pool(const CommandCall& call);

}  // namespace vantle::app

// Reads one argument or answers the call with its argument error.
#define VANTLE_ARG(call, T, key) VANTLE_TRY((call).template arg<T>(key))
#define VANTLE_OPT_ARG(call, T, key) VANTLE_TRY((call).template optional_arg<T>(key))

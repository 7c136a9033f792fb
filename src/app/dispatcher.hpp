// The one command handler: exact name lookup in the catalogue, then the body on the sync
// lane (synchronous commands, in arrival order) or on the task pool (asynchronous ones).
#pragma once

#include <span>
#include <string_view>

#include "app/command_call.hpp"
#include "support/ipc_value.hpp"

namespace vantle::app {

enum class Mode { Sync, Async };

using CommandBody = IpcResult (*)(const CommandCall&);

struct CommandSpec {
    std::string_view name;
    Mode mode;
    CommandBody body;
};

// All commands, sorted by name.
std::span<const CommandSpec> catalogue();

// Exact, byte-for-byte lookup; allocates nothing.
const CommandSpec* find_command(std::string_view name);

// Returns false when the name is not a command (the shell then answers
// "Command {} not found"). Otherwise reply is called exactly once, from a worker thread.
bool dispatch_command(std::string_view name, CallPayload args, CommandContext context, Reply reply);

// Runs a command's argument reading and body on the calling thread.
IpcResult run_command(const CommandSpec& spec, CallPayload args, CommandContext context);

}  // namespace vantle::app

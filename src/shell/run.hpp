// The one entry point: assembles the shell in its fixed order and runs it until quit.
#pragma once

#include <functional>

#include "app/app_context.hpp"
#include "support/result.hpp"

namespace vantle {

[[noreturn]] void run();

// The same with another context builder; test programs use it to start with a faulty one.
[[noreturn]] void run_with(std::function<Result<app::AppContext>()> build);

}  // namespace vantle

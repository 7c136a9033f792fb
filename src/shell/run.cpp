#include "shell/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/dispatcher.hpp"
#include "app/setup_app.hpp"
#include "bridges/bridges.hpp"
#include "db/registry.hpp"
#include "shell/automation_bridge.hpp"
#include "shell/dialog_bridge.hpp"
#include "shell/shell.hpp"
#include "transcribe/in_flight.hpp"

namespace vantle {

namespace {

[[noreturn]] void die(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

struct ContextJob {
    std::function<Result<app::AppContext>()> build;
    std::optional<Result<app::AppContext>> result;
};

void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    pthread_setname_np(pthread_self(), "vantle-context");
    job->result.emplace(job->build());
    return nullptr;
}

bool automation_requested() {
#ifdef VANTLE_AUTOMATION
    // Only test builds read this flag, which WebKitWebDriver passes when it starts the app.
    FILE* f = std::fopen("/proc/self/cmdline", "rb");
    if (!f) return false;
    char buf[4096];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    for (std::size_t i = 0; i < n; i += std::strlen(buf + i) + 1)
        if (std::strcmp(buf + i, "--automation") == 0) return true;
#endif
    return false;
}

}  // namespace

void run_with(std::function<Result<app::AppContext>()> build) {
    shell::ShellBuilder builder;
    // One registry of open databases: the page loads into it, native commands read from it.
    auto sql_registry = std::make_shared<db::Registry>();
    // The file and asset scopes: checked by the bridges and the asset protocol, widened by
    // dialog picks and by commands.
    auto scopes = std::make_shared<bridges::ScopeStore>();
    builder.scopes(scopes);
    builder.bridge(bridges::opener_bridge(scopes))
        .bridge(bridges::sql_bridge(sql_registry))
        .bridge(shell::dialog_bridge(scopes))
        .bridge(bridges::fs_bridge(scopes))
        .bridge(bridges::persisted_scope_bridge(scopes))
        .bridge(bridges::http_bridge());
    builder.manage(std::make_shared<transcribe::TranscribeInFlight>());
    const bool automation = automation_requested();
#ifdef VANTLE_AUTOMATION
    // Only a run that automation drives can send the speech service's requests elsewhere.
    auto speech_override = std::make_shared<transcribe::SpeechServiceOverride>();
    if (automation) builder.manage(speech_override).bridge(shell::automation_bridge(speech_override));
#endif
    builder.setup([](app::SetupTarget& target) { return app::setup_app(target); });
    builder.command_handler(
        [sql_registry](std::string_view name, CallPayload args, runtime::AppHandlePtr app, Reply reply) {
            return app::dispatch_command(name, std::move(args),
                                         app::CommandContext{std::move(app), sql_registry}, std::move(reply));
        });

    // The context is built on a thread of its own with a large stack; start-up waits for it.
    ContextJob job{std::move(build), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attr, build_context_thread, &job) != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
        die(101);
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
    if (!job.result || !job.result->ok()) {
        std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                     job.result ? job.result->error().message.c_str() : "no result");
        die(101);
    }

    app::AppContext context = std::move(*job.result).value();
#ifdef VANTLE_AUTOMATION
    if (automation)
        context.access.entries.push_back({std::string(shell::kSetServiceBaseUrls), "main", true, {}, {}});
#endif
    shell::ShellOptions options;
    options.automation = automation;
    auto status = builder.run(std::move(context), options);
    if (!status.ok()) {
        std::fprintf(stderr, "error while running the application: %s\n", status.error().message.c_str());
        die(101);
    }
    // No shutdown step: worker threads end with the process, and every commit is durable.
    die(*status);
}

void run() {
    run_with([] { return app::build_context(); });
}

}  // namespace vantle

// What command bodies may ask of the running application. The GTK shell implements it;
// tests use a small in-memory implementation, so bodies run without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/managed_state.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace vantle::runtime {

struct WebviewWindowSpec {
    std::string label;
    std::string url;  // a remote http(s) address
    std::string title;
    int width = 800;  // logical pixels, inner size
    int height = 600;
    bool visible = true;
    std::string user_agent;
    std::string init_script;  // runs at the start of every document of the top frame
};

// One window for as long as it lives; never given to another window of the same run.
using WindowId = std::uint64_t;

class AppHandle {
public:
    virtual ~AppHandle() = default;

    // Delivers the payload to the listeners of every window, in emission order. Callable
    // from any thread. Answers how many page listeners the event was queued for.
    virtual Result<std::size_t> emit_all(std::string_view event, const json::Json& payload) = 0;
    virtual Result<std::size_t> emit_to(std::string_view label, std::string_view event,
                                        const json::Json& payload) = 0;

    // Per-user directories of the application; they may not exist yet.
    virtual Result<std::filesystem::path> data_dir() const = 0;
    virtual Result<std::filesystem::path> cache_dir() const = 0;
    virtual Result<std::filesystem::path> config_dir() const = 0;

    virtual ManagedState& state() = 0;

    // Widens the asset scope by one file (or one folder with everything below it) and
    // stores the widening for the next start.
    virtual Result<void> allow_asset_path(const std::filesystem::path& path, bool recursive) = 0;

    // The knowledge-base folder the user last chose in the folder dialog (remembered across
    // starts), resolved; none before the first choice. Callable from any thread.
    virtual std::optional<std::filesystem::path> knowledge_base_folder() const = 0;

    // Windows are named by label; an operation on a window that is gone fails. Callable
    // from any thread.
    virtual bool window_exists(std::string_view label) = 0;
    virtual Result<void> close_window(std::string_view label) = 0;
    virtual Result<std::string> window_title(std::string_view label) = 0;
    // Fails when the label is taken. The window's label is free again as soon as a close
    // of it was asked for.
    virtual Result<WindowId> create_webview_window(const WebviewWindowSpec& spec) = 0;
    // The same by identity, which stays with one window: a later window under the same
    // label is another window.
    virtual Result<void> close_window(WindowId window) = 0;
    virtual Result<std::string> window_title(WindowId window) = 0;
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

}  // namespace vantle::runtime

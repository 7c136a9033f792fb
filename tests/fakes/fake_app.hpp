// An AppHandle for tests and test programs: directories under one root folder, managed
// state, and events recorded (and optionally passed on) instead of delivered to pages.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/app_handle.hpp"

namespace vantle::fakes {

class FakeApp : public runtime::AppHandle {
public:
    struct Emitted {
        std::string target;  // "" for every window
        std::string event;
        json::Json payload;
    };

    // config, data and cache are root/config, root/data and root/cache (not created).
    explicit FakeApp(std::filesystem::path root) : root_(std::move(root)) {}

    // Called for every event, from the emitting thread.
    std::function<void(const Emitted&)> on_emit;
    // When set, every emission fails with this text and nothing is recorded.
    std::optional<std::string> emit_error;

    std::vector<Emitted> emitted() {
        std::lock_guard lock(mu_);
        return emitted_;
    }
    std::vector<std::filesystem::path> allowed_assets() {
        std::lock_guard lock(mu_);
        return allowed_;
    }

    Result<std::size_t> emit_all(std::string_view event, const json::Json& payload) override {
        return record({"", std::string(event), payload});
    }
    Result<std::size_t> emit_to(std::string_view label, std::string_view event,
                                const json::Json& payload) override {
        return record({std::string(label), std::string(event), payload});
    }

    Result<std::filesystem::path> data_dir() const override { return root_ / "data"; }
    Result<std::filesystem::path> cache_dir() const override { return root_ / "cache"; }
    Result<std::filesystem::path> config_dir() const override { return root_ / "config"; }

    runtime::ManagedState& state() override { return state_; }

    Result<void> allow_asset_path(const std::filesystem::path& path, bool) override {
        std::lock_guard lock(mu_);
        allowed_.push_back(path);
        return {};
    }

    bool window_exists(std::string_view) override { return false; }
    Result<void> close_window(std::string_view label) override { return no_window(label); }
    Result<std::string> window_title(std::string_view label) override { return no_window(label); }
    Result<void> create_webview_window(const runtime::WebviewWindowSpec& spec) override {
        return make_error("no windows in tests: " + spec.label);
    }

private:
    static Error no_window(std::string_view label) {
        return make_error("window not found: " + std::string(label));
    }

    Result<std::size_t> record(Emitted e) {
        if (emit_error) return make_error(*emit_error);
        {
            std::lock_guard lock(mu_);
            emitted_.push_back(e);
        }
        if (on_emit) on_emit(e);
        return std::size_t(0);
    }

    std::filesystem::path root_;
    runtime::ManagedState state_;
    std::mutex mu_;
    std::vector<Emitted> emitted_;
    std::vector<std::filesystem::path> allowed_;
};

}  // namespace vantle::fakes

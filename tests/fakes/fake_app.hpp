// An AppHandle for tests and test programs: directories under one root folder, managed
// state, events recorded (and optionally passed on) instead of delivered to pages, and
// windows that are entries of a table whose titles the test sets.
#pragma once

#include <algorithm>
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

    struct FakeWindow {
        runtime::WindowId id = 0;
        runtime::WebviewWindowSpec spec;
        std::string title;
        bool open = true;
    };
    // When set, creating a window fails with this text.
    std::optional<std::string> create_error;

    // Every window created, open or closed, in order.
    std::vector<FakeWindow> windows() {
        std::lock_guard lock(mu_);
        return windows_;
    }
    void set_title(runtime::WindowId id, std::string title) {
        std::lock_guard lock(mu_);
        if (auto* w = find(id)) w->title = std::move(title);
    }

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

    // The folder as if the user had chosen it in the folder dialog.
    void choose_knowledge_base(std::optional<std::filesystem::path> folder) {
        std::lock_guard lock(mu_);
        knowledge_base_ = std::move(folder);
    }
    std::optional<std::filesystem::path> knowledge_base_folder() const override {
        std::lock_guard lock(mu_);
        return knowledge_base_;
    }

    Result<void> allow_asset_path(const std::filesystem::path& path, bool) override {
        std::lock_guard lock(mu_);
        allowed_.push_back(path);
        return {};
    }

    bool window_exists(std::string_view label) override {
        std::lock_guard lock(mu_);
        return by_label(label) != nullptr;
    }
    Result<void> close_window(std::string_view label) override {
        std::lock_guard lock(mu_);
        auto* w = by_label(label);
        if (w == nullptr) return no_window(label);
        w->open = false;
        return {};
    }
    Result<std::string> window_title(std::string_view label) override {
        std::lock_guard lock(mu_);
        auto* w = by_label(label);
        if (w == nullptr) return no_window(label);
        return w->title;
    }
    Result<runtime::WindowId> create_webview_window(const runtime::WebviewWindowSpec& spec) override {
        std::lock_guard lock(mu_);
        if (create_error) return make_error(*create_error);
        if (by_label(spec.label) != nullptr) return make_error("a window labelled " + spec.label + " exists");
        windows_.push_back({runtime::WindowId(windows_.size() + 1), spec, spec.title, true});
        return windows_.back().id;
    }
    Result<void> close_window(runtime::WindowId id) override {
        std::lock_guard lock(mu_);
        auto* w = find(id);
        if (w == nullptr || !w->open) return no_window(std::to_string(id));
        w->open = false;
        return {};
    }
    Result<std::string> window_title(runtime::WindowId id) override {
        std::lock_guard lock(mu_);
        auto* w = find(id);
        if (w == nullptr || !w->open) return no_window(std::to_string(id));
        return w->title;
    }

private:
    static Error no_window(std::string_view label) {
        return make_error("window not found: " + std::string(label));
    }
    FakeWindow* find(runtime::WindowId id) {
        auto it =
            std::find_if(windows_.begin(), windows_.end(), [id](const FakeWindow& w) { return w.id == id; });
        return it == windows_.end() ? nullptr : &*it;
    }
    FakeWindow* by_label(std::string_view label) {
        auto it = std::find_if(windows_.begin(), windows_.end(),
                               [label](const FakeWindow& w) { return w.open && w.spec.label == label; });
        return it == windows_.end() ? nullptr : &*it;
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
    mutable std::mutex mu_;
    std::vector<Emitted> emitted_;
    std::vector<std::filesystem::path> allowed_;
    std::vector<FakeWindow> windows_;
    std::optional<std::filesystem::path> knowledge_base_;
};

}  // namespace vantle::fakes

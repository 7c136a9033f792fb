// The run-time scopes of the shell: what the file-system bridge and the asset protocol may
// touch. Each starts from the configured patterns and grows by literal paths (files and
// folders picked in dialogs, media files admitted by a command); the widenings are kept in
// a file of the data folder and restored before the window opens. Thread-safe.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bridges/path_scope.hpp"
#include "support/result.hpp"

namespace vantle::bridges {

enum class ScopeKind { Fs, Asset };

class ScopeStore {
public:
    // The configured patterns ("$APPDATA/**", ...) and the file that keeps the widenings.
    Result<void> configure(const std::vector<std::string>& fs_patterns,
                           const std::vector<std::string>& asset_patterns, const ScopeDirs& dirs,
                           std::filesystem::path persisted_file);

    // Further state files of the app (the extension token file). These and the widenings
    // file are refused whatever the scopes admit, so a page can never widen its own scope
    // for good or read the app's secrets.
    Result<void> seal(const std::vector<std::filesystem::path>& files);

    // Restores the stored widenings. A file that cannot be read is reported on stderr
    // and ignored; the application starts with the configured scopes.
    void load();

    // The resolved path when it lies inside the scope, else the refusal the caller answers.
    Result<std::filesystem::path> check(ScopeKind kind, const std::filesystem::path& path) const;

    // Admits one file, or a folder with everything below it, and stores the widening.
    Result<void> allow(ScopeKind kind, const std::filesystem::path& path, bool recursive);

    std::vector<PathRule> widenings(ScopeKind kind) const;

private:
    struct Scope {
        std::vector<PathRule> configured;
        std::vector<PathRule> widened;
        bool allows(const std::filesystem::path& resolved) const;
    };
    Scope& scope(ScopeKind kind) { return kind == ScopeKind::Fs ? fs_ : asset_; }
    const Scope& scope(ScopeKind kind) const { return kind == ScopeKind::Fs ? fs_ : asset_; }
    Result<void> save_locked() const;

    mutable std::mutex mu_;
    Scope fs_, asset_;
    std::filesystem::path file_;
    std::vector<std::filesystem::path> sealed_;  // resolved
};

}  // namespace vantle::bridges

// The run-time scopes of the shell: what the file-system bridge and the asset protocol may
// touch, and the one folder the knowledge-base commands act in. The first two start from
// the configured patterns and grow by literal paths (files and folders picked in dialogs,
// media files admitted by a command); the knowledge-base folder is the one the user last
// chose in the folder dialog. All of it is kept in a file of the data folder and restored
// before the window opens. Thread-safe.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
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

    // The knowledge-base folder, resolved when it was chosen; none before the first choice.
    std::optional<std::filesystem::path> knowledge_base_folder() const;
    // Makes the folder the knowledge base's, in place of the one before, and stores that.
    Result<void> choose_knowledge_base_folder(const std::filesystem::path& folder);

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
    std::optional<std::filesystem::path> knowledge_base_;
    std::filesystem::path file_;
    std::vector<std::filesystem::path> sealed_;  // resolved
};

}  // namespace vantle::bridges

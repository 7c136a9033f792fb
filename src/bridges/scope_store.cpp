/*
 * Holds the path rules of the file and asset scopes, decides whether a path is admitted and keeps
 * rules added at run time in a JSON file. configure comes first, as it sets the configured rules
 * and the file name; load then brings back earlier widenings, and allow adds new ones and saves.
 * check resolves a path, refuses the sealed files and then asks the rules. The mutex mu_ guards
 * all of this state, and paths are resolved before it is taken.
 */
#include "bridges/scope_store.hpp"

#include <glib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/atomic_file.hpp"
#include "support/json.hpp"

namespace vantle::bridges {

namespace fs = std::filesystem;
using json::Json;

namespace {

// load ignores a file with any other number as a whole, and the next save replaces it.
constexpr int kFormatVersion = 1;

struct StoredRule {
    std::string path;
    bool recursive = false;
};

struct StoredScopes {
    std::int64_t version = 0;
    std::vector<StoredRule> fs;
    std::vector<StoredRule> asset;
    // "" when none was chosen (or its path is not UTF-8); absent in files from before the
    // choice was kept.
    std::optional<std::string> knowledge_base;
};

}  // namespace
}  // namespace vantle::bridges

template <>
struct vantle::json::Record<vantle::bridges::StoredRule> {
    static constexpr std::string_view name = "StoredRule";
    static constexpr auto fields =
        std::make_tuple(field("path", &vantle::bridges::StoredRule::path),
                        field("recursive", &vantle::bridges::StoredRule::recursive));
};
// These field names are the file format. save_locked writes the same keys by hand, so a change
// must be made in both places.
template <>
struct vantle::json::Record<vantle::bridges::StoredScopes> {
    static constexpr std::string_view name = "StoredScopes";
    static constexpr auto fields =
        std::make_tuple(field("version", &vantle::bridges::StoredScopes::version),
                        field("fs", &vantle::bridges::StoredScopes::fs),
                        field("asset", &vantle::bridges::StoredScopes::asset),
                        field("knowledgeBase", &vantle::bridges::StoredScopes::knowledge_base));
};

namespace vantle::bridges {

// Expects a resolved path. It knows nothing of sealed files; check tests those first.
bool ScopeStore::Scope::allows(const fs::path& resolved) const {
    for (const auto& r : configured)
        if (rule_matches(r, resolved)) return true;
    for (const auto& r : widened)
        if (rule_matches(r, resolved)) return true;
    return false;
}

// Everything that can fail happens before the lock, so a bad pattern leaves the store as it was.
// The sealed list is replaced, not extended, so seal has to be called afterwards.
Result<void> ScopeStore::configure(const std::vector<std::string>& fs_patterns,
                                   const std::vector<std::string>& asset_patterns, const ScopeDirs& dirs,
                                   fs::path persisted_file) {
    std::vector<PathRule> f, a;
    for (const auto& p : fs_patterns) f.push_back(VANTLE_TRY(rule_from_pattern(p, dirs)));
    for (const auto& p : asset_patterns) a.push_back(VANTLE_TRY(rule_from_pattern(p, dirs)));
    std::vector<fs::path> sealed;
    // The store's own file is sealed, because whoever could write it through the scope could widen
    // the scope for the next run.
    if (!persisted_file.empty()) sealed.push_back(VANTLE_TRY(resolve_path(persisted_file)));
    std::lock_guard lock(mu_);
    fs_.configured = std::move(f);
    asset_.configured = std::move(a);
    file_ = std::move(persisted_file);
    sealed_ = std::move(sealed);
    return {};
}

// Adds either all of the files or, if one cannot be resolved, none.
Result<void> ScopeStore::seal(const std::vector<fs::path>& files) {
    std::vector<fs::path> resolved;
    for (const auto& f : files) resolved.push_back(VANTLE_TRY(resolve_path(f)));
    std::lock_guard lock(mu_);
    sealed_.insert(sealed_.end(), resolved.begin(), resolved.end());
    return {};
}

// Failures are printed and leave the present rules untouched, so start-up goes on with the
// configured ones. On success the stored widenings replace those in memory, so this belongs before
// the first allow.
void ScopeStore::load() {
    fs::path file;
    {
        std::lock_guard lock(mu_);
        file = file_;
    }
    std::error_code ec;
    // Before configure, or on a first run, there is nothing to restore, and that is no error.
    if (file.empty() || !fs::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "[scope] ignoring the stored file scopes in %s: %s\n", file.c_str(),
                     why.c_str());
    };
    if (!in.good() && !in.eof()) return fail("cannot read the file");
    auto parsed = json::parse(text.str());
    if (!parsed.ok()) return fail(parsed.error().message);
    auto stored = json::read<StoredScopes>(*parsed);
    if (!stored.ok()) return fail(stored.error().message);
    if (stored->version != kFormatVersion)
        return fail("unknown format version " + std::to_string(stored->version));
    // Filled apart from the members, so a failure halfway installs nothing.
    std::vector<PathRule> f, a;
    // Stored paths were resolved when they were admitted; resolving again keeps a link
    // planted since then from widening the scope beyond what was picked.
    auto restore = [&](const std::vector<StoredRule>& from, std::vector<PathRule>& to) -> bool {
        for (const auto& r : from) {
            auto p = resolve_path(r.path);
            if (!p.ok()) {
                fail(p.error().message);
                return false;
            }
            // Only the changed rule is dropped: a stored /data/kb that is now a link to /etc
            // resolves to /etc and is skipped. A folder that no longer exists resolves to itself
            // and stays.
            if (*p != fs::path(r.path)) continue;
            to.push_back({*p, r.recursive});
        }
        return true;
    };
    if (!restore(stored->fs, f) || !restore(stored->asset, a)) return;
    std::optional<fs::path> knowledge_base;
    if (!stored->knowledge_base) {
        // A file from before the choice was kept: every folder widening came from the folder
        // dialog, whose only use was choosing the knowledge base, so the last one is it.
        for (const auto& r : f)
            if (r.recursive) knowledge_base = r.path;
    } else if (!stored->knowledge_base->empty()) {
        // Resolved again, as the widenings are: a link planted since then does not count.
        auto p = resolve_path(*stored->knowledge_base);
        if (p.ok() && *p == fs::path(*stored->knowledge_base)) knowledge_base = *p;
    }
    // All three are set under one lock, so a check running meanwhile sees the old rules or the new
    // ones, not a mixture.
    std::lock_guard lock(mu_);
    fs_.widened = std::move(f);
    asset_.widened = std::move(a);
    knowledge_base_ = std::move(knowledge_base);
}

// Sealed files go first, so a recursive rule for /d cannot admit a sealed /d/state.json. Callers
// must use the returned path, since the one passed in may run through links.
Result<fs::path> ScopeStore::check(ScopeKind kind, const fs::path& path) const {
    auto resolved = VANTLE_TRY(resolve_path(path));
    std::lock_guard lock(mu_);
    for (const auto& f : sealed_)
        if (resolved == f)
            return make_error("path refused: " + path.string() + " is a state file of the app");
    if (!scope(kind).allows(resolved)) return make_error("path outside the allowed scope: " + path.string());
    return resolved;
}

// A rule already present returns without writing the file. If saving fails, the error is returned
// but the new rule stays in force for this run.
Result<void> ScopeStore::allow(ScopeKind kind, const fs::path& path, bool recursive) {
    PathRule rule{VANTLE_TRY(resolve_path(path)), recursive};
    std::lock_guard lock(mu_);
    auto& widened = scope(kind).widened;
    for (const auto& r : widened)
        if (r == rule) return {};
    widened.push_back(rule);
    return save_locked();
}

// Returns a copy, since a reference would be read after the lock is released.
std::vector<PathRule> ScopeStore::widenings(ScopeKind kind) const {
    std::lock_guard lock(mu_);
    return scope(kind).widened;
}

std::optional<fs::path> ScopeStore::knowledge_base_folder() const {
    std::lock_guard lock(mu_);
    return knowledge_base_;
}

// Only records the choice; it admits nothing by itself, which is what allow is for.
Result<void> ScopeStore::choose_knowledge_base_folder(const fs::path& folder) {
    auto resolved = VANTLE_TRY(resolve_path(folder));
    std::lock_guard lock(mu_);
    knowledge_base_ = std::move(resolved);
    return save_locked();
}

// The caller must hold mu_. The whole file is rewritten from memory each time. Without a
// configured file this succeeds and the rules last for this run only.
Result<void> ScopeStore::save_locked() const {
    if (file_.empty()) return {};
    auto list = [](const std::vector<PathRule>& rules) {
        Json out = Json::array();
        for (const auto& r : rules) {
            // The file is JSON text; a path that is not UTF-8 stays admitted for this run only.
            if (!g_utf8_validate(r.path.c_str(), gssize(r.path.native().size()), nullptr)) continue;
            out.push_back(Json{{"path", r.path.string()}, {"recursive", r.recursive}});
        }
        return out;
    };
    Json doc{{"version", kFormatVersion}, {"fs", list(fs_.widened)}, {"asset", list(asset_.widened)}};
    bool storable = knowledge_base_ && g_utf8_validate(knowledge_base_->c_str(),
                                                       gssize(knowledge_base_->native().size()), nullptr);
    // The key is written even when there is nothing to store, because load takes a file without it
    // for an old one and would pick the last recursive rule instead.
    doc["knowledgeBase"] = storable ? knowledge_base_->string() : "";
    // Mode 0600 lets only the owner read which folders were admitted.
    auto r = support::write_file_atomically(file_, json::dump(doc) + "\n", 0600);
    if (!r.ok()) return make_error("cannot store the file scopes: " + r.error().message);
    return {};
}

}  // namespace vantle::bridges

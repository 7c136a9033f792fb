/*
 * Brings paths into a resolved form and compares them with rules as plain text. resolve_path
 * follows links itself, component by component, so a path whose end does not exist yet still gets
 * an answer. rule_from_pattern sends its folder through the same walk, and rule_matches relies on
 * both sides having been resolved that way.
 */
#include "bridges/path_scope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vantle::bridges {

namespace fs = std::filesystem;

namespace {

void push_components(std::vector<std::string>& todo, const fs::path& p) {
    // todo is a stack: push in reverse so the first component comes out first.
    std::vector<std::string> parts;
    for (const auto& c : p.relative_path()) parts.push_back(c.string());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
}

bool exists_no_follow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

Result<fs::path> resolve_path(const fs::path& input) {
    const std::string& text = input.native();
    // System calls stop at a NUL, so they would see a shorter path than the one compared with the
    // rules.
    if (text.find('\0') != std::string::npos) return make_error("invalid path: contains a NUL byte");
    if (!input.is_absolute()) return make_error("path must be absolute: " + text);
    std::vector<std::string> todo;
    push_components(todo, input);
    fs::path cur = "/";
    bool missing = false;
    int links = 0;
    while (!todo.empty()) {
        std::string comp = std::move(todo.back());
        todo.pop_back();
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            // cur is resolved, so its parent is the physical parent.
            cur = cur.parent_path();
            // Climbing out of a missing part may reach an existing folder, below which links must
            // be looked for again.
            if (missing) missing = !exists_no_follow(cur);
            continue;
        }
        fs::path next = cur / comp;
        if (missing) {
            cur = next;
            continue;
        }
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return make_error(text + ": " + std::strerror(errno));
            missing = true;
            cur = next;
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // Counted over the whole path, so links that point at each other end in an error.
            if (++links > 40) return make_error(text + ": too many levels of symbolic links");
            // Some links, such as those in /proc, report size 0, hence the fallback.
            std::string target(std::size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
            ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            if (n < 0) return make_error(text + ": " + std::strerror(errno));
            target.resize(std::size_t(n));
            fs::path t(target);
            // A relative target continues from the link's own folder, which cur still is.
            if (t.is_absolute()) cur = "/";
            std::vector<std::string> parts;
            for (const auto& c : t) {
                std::string s = c.string();
                if (s != "/") parts.push_back(s);
            }
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
            continue;
        }
        cur = next;
    }
    return cur;
}

bool rule_matches(const PathRule& rule, const fs::path& resolved) {
    const std::string& r = rule.path.native();
    const std::string& p = resolved.native();
    if (p == r) return true;
    if (!rule.recursive) return false;
    if (r == "/") return true;
    // The slash test keeps a rule for /a/b from admitting /a/bc. The root ends in its own slash
    // and is handled above.
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

Result<PathRule> rule_from_pattern(std::string_view pattern, const ScopeDirs& dirs) {
    std::string text(pattern);
    PathRule rule;
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "/**") == 0) {
        rule.recursive = true;
        text.resize(text.size() - 3);
    }
    struct Var {
        std::string_view name;
        const fs::path& dir;
    };
    const Var vars[] = {{"$APPDATA", dirs.app_data}, {"$APPCACHE", dirs.app_cache}, {"$HOME", dirs.home}};
    for (const auto& v : vars) {
        if (text.compare(0, v.name.size(), v.name) != 0) continue;
        std::string rest = text.substr(v.name.size());
        // Keeps "$HOMES/x" from being read as $HOME followed by "S/x".
        if (!rest.empty() && rest[0] != '/') continue;
        if (v.dir.empty())
            return make_error("no folder for " + std::string(v.name) + " in scope pattern " +
                              std::string(pattern));
        text = v.dir.string() + rest;
        break;
    }
    if (text.find_first_of("*?[") != std::string::npos)
        return make_error("unsupported scope pattern: " + std::string(pattern));
    rule.path = VANTLE_TRY(resolve_path(text));
    return rule;
}

}  // namespace vantle::bridges

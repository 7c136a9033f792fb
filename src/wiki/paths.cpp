/*
 * Turns a root and a relative path, both given as text, into absolute paths that stay below the
 * root and out of its .git folder. The relative path is checked as text first, then the root and
 * the parent folder are resolved with realpath and compared component by component. The text check
 * stops what the name itself shows; the comparison after resolving stops links that lead
 * elsewhere. Nothing is cached, so each call asks the file system again.
 */
#include "wiki/paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "support/utf8.hpp"

namespace vantle::wiki {

namespace {

namespace fs = std::filesystem;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Matches ".GIT" and ".Git" too, since a case-insensitive file system opens the same folder under
// them. Only the whole name counts: ".gitkeep" and ".gitignore" pass.
bool is_git_name(std::string_view name) {
    if (name.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (ascii_lower(name[i]) != ".git"[i]) return false;
    return true;
}

// realpath(3) as a Result: the resolved path or the system's error text.
Result<fs::path> resolve(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    // It fails when a component does not exist.
    std::unique_ptr<char, decltype(&std::free)> out(::realpath(path.c_str(), nullptr), &std::free);
    if (!out) return make_error(system_text(errno));
    return fs::path(out.get());
}

// The components of `inner` below `root`, when inner is root or lies inside it (compared
// component by component, so /a/bc is not inside /a/b).
std::optional<std::string_view> below(const std::string& inner, const std::string& root) {
    // "/" already ends in the separator, so the test below, which expects a '/' right after the
    // root, would refuse every path here.
    if (root == "/") return std::string_view(inner).substr(1);
    if (inner == root) return std::string_view();
    if (inner.size() > root.size() && inner.compare(0, root.size(), root) == 0 && inner[root.size()] == '/')
        return std::string_view(inner).substr(root.size() + 1);
    return std::nullopt;
}

bool has_git_component(std::string_view rel) {
    while (!rel.empty()) {
        auto slash = rel.find('/');
        if (is_git_name(rel.substr(0, slash))) return true;
        if (slash == std::string_view::npos) break;
        rel.remove_prefix(slash + 1);
    }
    return false;
}

}  // namespace

// Looks for .git only in the part below root; the root's own components are checked in
// canonical_root.
bool inside_root(const fs::path& resolved, const fs::path& root) {
    auto rest = below(resolved.native(), root.native());
    return rest && !has_git_component(*rest);
}

bool hostile_rel(std::string_view rel) {
    return rel.find('\0') != std::string_view::npos || has_git_component(rel);
}

bool ends_with_ci(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    auto tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (ascii_lower(tail[i]) != ascii_lower(suffix[i])) return false;
    return true;
}

// "a//./b.md" gives {"a", "b.md"}. The result is never empty on success: the first piece cannot be
// empty, since a leading '/' is refused, and it is either kept or refused. safe_join relies on
// this when it takes parts.back().
Result<std::vector<std::string>> check_rel_shape(std::string_view rel) {
    if (utf8::trim(rel).empty()) return make_error("wiki 路径为空");
    if (rel.front() == '/' || rel.front() == '\\') return make_error("wiki 路径不能是绝对路径");
    std::vector<std::string> parts;
    std::size_t start = 0;
    bool first = true;
    while (start <= rel.size()) {
        auto slash = rel.find('/', start);
        auto piece =
            rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        bool leading = first;
        first = false;
        // One past the end stops the loop after the last piece. A trailing '/' leaves start equal
        // to the size, which yields one more empty piece that is dropped.
        start = slash == std::string_view::npos ? rel.size() + 1 : slash + 1;
        if (piece.empty()) continue;
        if (piece == ".") {
            if (leading) return make_error("wiki 路径非法");
            continue;
        }
        // A NUL would cut the path short in every system call, past the checks made here.
        if (piece == ".." || piece.find('\0') != std::string_view::npos || is_git_name(piece))
            return make_error("wiki 路径非法");
        parts.emplace_back(piece);
    }
    return parts;
}

Result<fs::path> canonical_root(std::string_view root) {
    if (utf8::trim(root).empty()) return make_error("wiki 根目录未配置");
    if (root.find('\0') != std::string_view::npos)
        return make_error("读取 wiki 根目录失败: " + system_text(EINVAL));
    auto resolved = resolve(std::string(root));
    if (!resolved.ok()) return make_error("读取 wiki 根目录失败: " + resolved.error().message);
    // The whole resolved path is tested, so a folder somewhere inside a .git folder cannot serve
    // as root either.
    if (has_git_component(resolved->native())) return make_error("wiki 路径非法");
    return resolved;
}

Result<fs::path> chosen_root(std::string_view root, const std::optional<fs::path>& chosen) {
    auto r = VANTLE_TRY(canonical_root(root));
    if (!chosen) return make_error("尚未在文件夹对话框中选择知识库文件夹");
    // The chosen folder is resolved again: it may have been moved or replaced since.
    auto c = canonical_root(chosen->native());
    // Both sides are canonical, so two spellings of one folder, or a link to it, compare equal.
    if (!c.ok() || *c != r) return make_error(std::string(root) + " 不是所选的知识库文件夹");
    return r;
}

Result<JoinedPath> safe_join(std::string_view root, std::string_view rel, bool md_required) {
    auto parts = VANTLE_TRY(check_rel_shape(rel));
    if (md_required && !ends_with_ci(rel, ".md")) return make_error("wiki 只支持 .md 文件");
    auto r = VANTLE_TRY(canonical_root(root));

    std::string parent = r.native();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parent.back() != '/') parent += '/';
        parent += parts[i];
    }
    // Only the parent is resolved here, because realpath would fail on a page that is yet to be
    // created.
    auto canonical_parent = resolve(parent);
    if (!canonical_parent.ok()) return make_error("目录不存在: " + canonical_parent.error().message);
    if (!inside_root(*canonical_parent, r)) return make_error("wiki 路径越界");

    JoinedPath out;
    out.path = *canonical_parent / parts.back();
    out.target = out.path;
    struct stat st;
    // lstat also sees a dangling link; resolving it then fails, so it is refused rather than taken
    // for a free name.
    if (::lstat(out.path.c_str(), &st) == 0) {
        out.exists = true;
        auto target = resolve(out.path.native());
        if (!target.ok()) return make_error("读取失败: " + target.error().message);
        if (!inside_root(*target, r)) return make_error("wiki 路径越界");
        out.target = std::move(*target);
    }
    return out;
}

Result<bool> file_present(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return true;
    // Only ENOENT means absent. Other failures, such as a folder that may not be searched, are
    // errors, so a caller does not take an unreadable place for an empty one.
    if (errno == ENOENT) return false;
    return make_error("读取文档状态失败: " + system_text(errno));
}

}  // namespace vantle::wiki

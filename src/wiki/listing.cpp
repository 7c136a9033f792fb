#include "wiki/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "support/utf8.hpp"
#include "wiki/file_write.hpp"
#include "wiki/paths.hpp"

namespace vantle::wiki {

namespace {

constexpr int kDeepestRead = 7;  // folders at depths 0..7 are read; the eighth level is only listed
constexpr std::string_view kTopicSuffix = ".tiptap.json";

std::optional<std::uint64_t> mtime_at(int dir_fd, const char* name) {
    struct stat st;
    if (::fstatat(dir_fd, name, &st, 0) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
    return std::uint64_t(st.st_mtim.tv_sec) * 1000 + std::uint64_t(st.st_mtim.tv_nsec) / 1000000;
}

// A save cut short leaves its temporary file beside the page, and nothing will ever rename
// it; only a regular file of our own naming whose writer is gone is removed.
void remove_if_abandoned(int dir_fd, const char* raw, unsigned char type, const std::string& prefix) {
    if (!is_abandoned_write(raw)) return;
    struct stat st;
    if (type != DT_REG &&
        (type != DT_UNKNOWN || ::fstatat(dir_fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)))
        return;
    if (::unlinkat(dir_fd, raw, 0) != 0) return;
    const std::string name = utf8::decode_lossy(raw);
    const std::string line =
        "[wiki] 已移除中断的保存留下的临时文件 " + (prefix.empty() ? name : prefix + "/" + name) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Takes ownership of fd. Works relative to the open folder, so every entry is looked at in
// the folder that was listed, whatever happens to the path meanwhile.
void walk_fd(int fd, const std::string& prefix, int depth, std::vector<WikiEntry>& out) {
    if (depth > kDeepestRead) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    const int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const char* raw = e->d_name;
        // Hidden names (".git", ".gitkeep", temporary files) are never listed; "." and ".." too.
        if (raw[0] == '.') {
            remove_if_abandoned(dfd, raw, e->d_type, prefix);
            continue;
        }
        std::string name = utf8::decode_lossy(raw);
        std::string rel = prefix.empty() ? name : prefix + "/" + name;

        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            is_dir = ::fstatat(dfd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (is_dir) {
            out.push_back({rel, std::move(name), true, std::nullopt});
            if (depth + 1 <= kDeepestRead) {
                int sub = ::openat(dfd, raw, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) walk_fd(sub, rel, depth + 1, out);
            }
            continue;
        }

        if (rel.starts_with("questions/") && name.ends_with(kTopicSuffix)) {
            name.resize(name.size() - kTopicSuffix.size());
            name += ".md";
            rel.resize(rel.size() - kTopicSuffix.size());
            rel += ".md";
            out.push_back({std::move(rel), std::move(name), false, mtime_at(dfd, raw)});
            continue;
        }
        if (!ends_with_ci(name, ".md")) continue;
        if (rel.starts_with("questions/")) {
            // Its topic document is listed in its place.
            std::string twin(raw, std::strlen(raw) - 2);
            twin += "tiptap.json";
            struct stat st;
            if (::fstatat(dfd, twin.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        }
        auto mtime = mtime_at(dfd, raw);
        out.push_back({std::move(rel), std::move(name), false, mtime});
    }
    ::closedir(dir);
}

}  // namespace

void walk(const std::filesystem::path& dir, const std::string& prefix, int depth,
          std::vector<WikiEntry>& out) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) walk_fd(fd, prefix, depth, out);
}

Result<std::vector<WikiEntry>> list_tree(std::string_view root) {
    auto r = VANTLE_TRY(canonical_root(root));
    std::vector<WikiEntry> out;
    walk(r, "", 0, out);
    return out;
}

json::Json to_json(const std::vector<WikiEntry>& entries) {
    json::Json out = json::Json::array();
    out.get_ref<json::Json::array_t&>().reserve(entries.size());
    for (const auto& e : entries) {
        json::Json item = json::Json::object();
        item["relPath"] = e.rel_path;
        item["name"] = e.name;
        item["isDir"] = e.is_dir;
        item["mtimeMs"] = e.mtime_ms ? json::Json(*e.mtime_ms) : json::Json(nullptr);
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace vantle::wiki

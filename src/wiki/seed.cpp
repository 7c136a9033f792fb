#include "wiki/seed.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "wiki/file_write.hpp"
#include "wiki/git.hpp"
#include "wiki/listing.hpp"
#include "wiki/paths.hpp"

namespace vantle::wiki {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolders[] = {"questions", "sources", "concepts", "entities"};

// The folder to put the .gitkeep in: R/name itself, or where a link there leads when that
// is inside the root. None (and a log line) for a link that leads outside it.
Result<std::optional<fs::path>> seed_folder(const fs::path& r, std::string_view name) {
    const fs::path dir = r / std::string(name);
    const auto failed = [&](int code) {
        return make_error("创建 " + std::string(name) + " 失败: " + system_text(code));
    };
    if (::mkdir(dir.c_str(), 0777) == 0) return std::optional(dir);
    const int code = errno;
    struct stat st;
    if (code != EEXIST || ::lstat(dir.c_str(), &st) != 0) return failed(code);
    if (S_ISDIR(st.st_mode)) return std::optional(dir);
    if (!S_ISLNK(st.st_mode) || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return failed(code);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(dir.c_str(), nullptr), &std::free);
    if (!resolved) return failed(errno);
    if (!inside_root(resolved.get(), r)) {
        std::string line = "[wiki] seed 跳过 " + std::string(name) + ": 链接指向知识库目录之外\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return std::optional<fs::path>();
    }
    return std::optional(fs::path(resolved.get()));
}

}  // namespace

Result<HistoryGap> seed(std::string_view root) {
    const fs::path r = VANTLE_TRY(canonical_root(root));
    // Walking the folder the way a listing does clears what interrupted saves left.
    std::vector<WikiEntry> listed;
    walk(r, "", 0, listed);

    // Presence is judged without following links: a dangling link named CLAUDE.md counts as
    // there, so nothing is ever written to wherever it points.
    const fs::path claude = r / "CLAUDE.md";
    auto present = file_present(claude);
    if (!present.ok()) return make_error("写入 CLAUDE.md 失败: " + present.error().message);
    if (!*present) {
        auto failure = write_atomically(claude, kInstructions, kPageWritePrefix, true);
        if (failure && failure->step != WriteFailure::Step::target_exists)
            return make_error("写入 CLAUDE.md 失败: " + failure->text);
    }

    for (std::string_view name : kFolders) {
        auto dir = VANTLE_TRY(seed_folder(r, name));
        if (!dir) continue;
        const fs::path keep = *dir / ".gitkeep";
        int fd = ::open(keep.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
        else if (errno != EEXIST)
            return make_error("创建 " + std::string(name) + "/.gitkeep 失败: " + system_text(errno));
    }

    auto committed = git_commit(r, "wiki: 初始化知识库骨架");
    if (committed.ok()) return HistoryGap{};
    return HistoryGap{std::move(committed).error().message};
}

}  // namespace vantle::wiki

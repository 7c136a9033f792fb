/*
 * Carries out the page, folder, image and commit requests on a wiki folder. A page request first
 * resolves its path into a Markdown file and, for some pages, a second path (the twin) that may
 * hold a native topic document. While the twin exists it is the page's text: reads prefer it and
 * Markdown saves are refused. Changes reach the disk first and are committed afterwards, so a
 * failed commit is reported as a gap in history and does not undo or fail the save.
 */
#include "wiki/folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>

#include <glib.h>

#include "support/utf8.hpp"
#include "wiki/file_write.hpp"
#include "wiki/git.hpp"
#include "wiki/paths.hpp"
#include "wiki/topic_document.hpp"

namespace vantle::wiki {

namespace {

namespace fs = std::filesystem;

// Up to limit + 1 bytes of the file, so a caller can tell a file that is too large (or grew
// since it was measured) without reading all of it. Errors are the system's text.
Result<std::string> read_bytes(const fs::path& path, std::size_t limit = std::string::npos) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return make_error(system_text(errno));
    std::string out;
    std::array<char, 65536> buffer;
    // Whole buffers are appended, so the last read can carry the text past limit by up to 65536
    // bytes. Callers should compare the size with the limit and not expect an exact cut.
    while (limit == std::string::npos || out.size() <= limit) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before close, which may overwrite errno.
            int code = errno;
            ::close(fd);
            return make_error(system_text(code));
        }
        if (n == 0) break;
        out.append(buffer.data(), std::size_t(n));
    }
    ::close(fd);
    return out;
}

// rel is used only in the messages, so errors show the path the caller asked for and not the
// resolved one.
Result<std::string> read_text(const fs::path& path, std::string_view rel) {
    auto bytes = read_bytes(path);
    if (!bytes.ok()) return make_error("读取 " + std::string(rel) + " 失败: " + bytes.error().message);
    if (!utf8::is_valid(*bytes)) return make_error("读取 " + std::string(rel) + " 失败: invalid UTF-8 data");
    return bytes;
}

// The page path and, for a question page, its topic document's path.
struct PagePaths {
    JoinedPath page;
    std::optional<JoinedPath> twin;
};

// twin is set only when topic_native_rel maps rel to a document path. Having the path says nothing
// about the file being there; twin_present answers that.
Result<PagePaths> page_paths(std::string_view root, std::string_view rel) {
    PagePaths out{VANTLE_TRY(safe_join(root, rel, true)), std::nullopt};
    if (auto twin = topic_native_rel(rel)) out.twin = VANTLE_TRY(safe_join(root, *twin, false));
    return out;
}

Result<bool> twin_present(const PagePaths& paths) {
    if (!paths.twin) return false;
    return file_present(paths.twin->path);
}

// A git failure comes back as a successful result holding its text, because by now the file change
// is already on disk. Only a root that cannot be resolved is an error here.
Result<HistoryGap> commit_with(std::string_view root, std::string message) {
    auto r = VANTLE_TRY(canonical_root(root));
    auto committed = git_commit(r, message);
    if (committed.ok()) return HistoryGap{};
    return HistoryGap{std::move(committed).error().message};
}

// Empty and "." pieces are skipped, so "a/b/./" gives "b". A path that ends in "..", or has no
// real piece, has no name.
std::optional<std::string_view> final_name(std::string_view rel) {
    std::optional<std::string_view> last;
    while (true) {
        auto slash = rel.find('/');
        auto piece = rel.substr(0, slash);
        if (!piece.empty() && piece != ".") last = piece;
        if (slash == std::string_view::npos) break;
        rel.remove_prefix(slash + 1);
    }
    if (last == "..") return std::nullopt;
    return last;
}

// Judged by the extension alone, in any ASCII case: "a.PNG" is image/png. A name whose only dot
// comes first, such as ".png", has no extension.
std::optional<std::string_view> image_mime(std::string_view rel) {
    auto name = final_name(rel);
    if (!name) return std::nullopt;
    auto dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string ext(name->substr(dot + 1));
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    if (ext == "svg") return "image/svg+xml";
    return std::nullopt;
}

// Gives 64 lower-case hex digits. The comparison with seen_hash is exact, so a caller's upper-case
// hash would never match.
std::string sha256_hex(std::string_view bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> hex(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size()),
        g_free);
    return hex.get();
}

Error changed_on_disk(std::string_view rel) {
    return make_error(std::string(kChangedOnDisk) + ": " + std::string(rel) + " 已在磁盘上被修改，未覆盖");
}

// A save that goes ahead only while the page text still hashes to seen_hash. The text is the
// topic document when there is one, else the Markdown file; a Markdown question page saved as
// its first topic document is checked on the Markdown and creates the document exclusively.
Result<void> write_if_seen(const PagePaths& paths, std::string_view rel, std::string_view content,
                           const std::string& seen_hash) {
    // The application's own guarded saves of one page never interleave.
    static std::mutex saving;
    std::lock_guard lock(saving);
    const bool twin = VANTLE_TRY(twin_present(paths));
    const bool topic = is_topic_document(content);
    if (topic && !paths.twin) return make_error("原生文档仅支持学习主题");
    if (topic) VANTLE_TRY_VOID(validate_topic_document(content));
    if (!topic && twin) return make_error("主题已使用原生文档，不能写入 Markdown");
    // No bytes counts as not seen, so a page deleted since it was read is reported as changed and
    // not created again.
    const auto seen = [&](const std::optional<std::string>& bytes) {
        return bytes && sha256_hex(*bytes) == seen_hash;
    };
    std::optional<WriteFailure> failure;
    // The text the caller saw is in the Markdown while the write goes to another file, so the hash
    // has to be checked here, apart from the write.
    if (topic && !twin) {
        if (!VANTLE_TRY(file_present(paths.page.path))) return changed_on_disk(rel);
        auto markdown = read_bytes(paths.page.path);
        if (!markdown.ok())
            return make_error("读取 " + std::string(rel) + " 失败: " + markdown.error().message);
        if (!seen(*markdown)) return changed_on_disk(rel);
        // Accepts only a target with no content to show, so a document that appeared after the
        // twin check above gives the changed error and is not replaced.
        failure = write_if_unchanged(paths.twin->target, content, kTopicWritePrefix,
                                     [](const std::optional<std::string>& bytes) { return !bytes; });
    } else {
        // Here the file that was read is also the file being replaced, so the hash check is handed
        // to the write itself.
        failure = write_if_unchanged(topic ? paths.twin->target : paths.page.target, content,
                                     topic ? kTopicWritePrefix : kPageWritePrefix, seen);
    }
    if (!failure) return ok();
    if (failure->step == WriteFailure::Step::changed) return changed_on_disk(rel);
    return make_error("写入 " + std::string(rel) + " 失败: " + failure->text);
}

}  // namespace

Result<std::string> read_file(std::string_view root, std::string_view rel) {
    auto paths = VANTLE_TRY(page_paths(root, rel));
    if (VANTLE_TRY(twin_present(paths))) {
        auto text = VANTLE_TRY(read_text(paths.twin->path, rel));
        // A twin that fails validation makes the read fail. It does not fall back to the Markdown,
        // which may hold older text.
        VANTLE_TRY_VOID(validate_topic_document(text));
        return text;
    }
    return read_text(paths.page.path, rel);
}

std::vector<Result<std::string>> read_files(std::string_view root, const std::vector<std::string>& rels) {
    std::vector<Result<std::string>> out;
    out.reserve(rels.size());
    // A page that fails keeps its error in its own slot, so the others are still returned and
    // positions match rels.
    for (const auto& rel : rels) out.push_back(read_file(root, rel));
    return out;
}

Result<HistoryGap> write_file(std::string_view root, std::string_view rel, std::string_view content,
                              bool commit, const std::optional<std::string>& seen_hash) {
    auto paths = VANTLE_TRY(page_paths(root, rel));
    // The guarded path does its own kind checks and validation; the two branches below repeat them
    // for saves without a hash.
    if (seen_hash) {
        VANTLE_TRY_VOID(write_if_seen(paths, rel, content, *seen_hash));
    } else if (is_topic_document(content)) {
        if (!paths.twin) return make_error("原生文档仅支持学习主题");
        VANTLE_TRY_VOID(validate_topic_document(content));
        VANTLE_TRY(write_topic_document(paths.twin->target, content));
    } else {
        // read_file would go on answering with the document, so Markdown saved beside it would
        // never be seen.
        if (VANTLE_TRY(twin_present(paths))) return make_error("主题已使用原生文档，不能写入 Markdown");
        // Whole or not at all: the outside agent may read the page at any moment.
        if (auto failure = write_atomically(paths.page.target, content, kPageWritePrefix, false))
            return make_error("写入 " + std::string(rel) + " 失败: " + failure->text);
    }
    if (commit) return commit_with(root, "wiki: 更新 " + std::string(rel));
    return HistoryGap{};
}

Result<HistoryGap> create_file(std::string_view root, std::string_view rel, std::string_view content) {
    auto paths = VANTLE_TRY(page_paths(root, rel));
    // Either file counts as the page existing, and the later exclusive writes give this same
    // answer when they lose a race.
    const auto exists = make_error(std::string(rel) + " 已存在");
    if (VANTLE_TRY(file_present(paths.page.path))) return exists;
    if (VANTLE_TRY(twin_present(paths))) return exists;
    if (is_topic_document(content)) {
        if (!paths.twin) return make_error("原生文档仅支持学习主题");
        VANTLE_TRY_VOID(validate_topic_document(content));
        // The last argument asks for exclusive creation; a false result means the document was
        // already there.
        if (!VANTLE_TRY(write_topic_document(paths.twin->path, content, true))) return exists;
    } else if (auto failure = write_atomically(paths.page.path, content, kPageWritePrefix, true)) {
        // Something created the page after the check above: it is kept, not overwritten.
        if (failure->step == WriteFailure::Step::target_exists) return exists;
        return make_error("新建 " + std::string(rel) + " 失败: " + failure->text);
    }
    return commit_with(root, "wiki: 新建 " + std::string(rel));
}

Result<HistoryGap> delete_file(std::string_view root, std::string_view rel) {
    auto paths = VANTLE_TRY(page_paths(root, rel));
    // Both files are looked up before either is removed, so a failed lookup leaves the page whole.
    const bool md = VANTLE_TRY(file_present(paths.page.path));
    const bool twin = VANTLE_TRY(twin_present(paths));
    if (!md && !twin) return make_error(std::string(rel) + " 不存在");
    auto remove = [&](const fs::path& p) -> Result<void> {
        if (::unlink(p.c_str()) != 0)
            return make_error("删除 " + std::string(rel) + " 失败: " + system_text(errno));
        return ok();
    };
    // If the second removal fails, the Markdown is already gone and no commit is made, but the
    // document still answers reads.
    if (md) VANTLE_TRY_VOID(remove(paths.page.path));
    if (twin) VANTLE_TRY_VOID(remove(paths.twin->path));
    return commit_with(root, "wiki: 删除 " + std::string(rel));
}

Result<void> ensure_dir(std::string_view root, std::string_view dir) {
    VANTLE_TRY(check_rel_shape(dir));
    // check_rel_shape judges the path's general form; this further limits it to a single folder
    // name, with backslash treated as a separator too.
    if (dir.find('/') != std::string_view::npos || dir.find('\\') != std::string_view::npos)
        return make_error("只支持根下的一级目录");
    auto r = VANTLE_TRY(canonical_root(root));
    fs::path target = r / std::string(dir);
    if (::mkdir(target.c_str(), 0777) == 0) return ok();
    // Kept because stat below may change errno, and the message must give mkdir's reason. A plain
    // file with this name also gives EEXIST, but fails S_ISDIR and is reported as an error.
    const int code = errno;
    struct stat st;
    if (code == EEXIST && ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok();
    return make_error("创建 " + std::string(dir) + " 失败: " + system_text(code));
}

Result<WikiImageData> read_image(std::string_view root, std::string_view rel) {
    auto mime = image_mime(rel);
    if (!mime) return make_error("不支持的图片格式: " + std::string(rel));
    auto p = VANTLE_TRY(safe_join(root, rel, false));
    const auto failed = [&](const std::string& text) {
        return make_error("读取 " + std::string(rel) + " 失败: " + text);
    };
    const auto too_large = make_error("图片超过 10MB: " + std::string(rel));
    struct stat st;
    if (::stat(p.path.c_str(), &st) != 0) return failed(system_text(errno));
    // Refused before the open, since opening a FIFO for reading could wait forever for a writer.
    if (!S_ISREG(st.st_mode)) return make_error(std::string(rel) + " 不是文件");
    // 10485760 bytes pass and 10485761 are refused.
    if (std::uint64_t(st.st_size) > kImageLimit) return too_large;
    // The limit holds for what is read, not only for what was measured.
    auto bytes = read_bytes(p.path, kImageLimit);
    if (!bytes.ok()) return failed(bytes.error().message);
    // Catches a file that grew between stat and the read.
    if (bytes->size() > kImageLimit) return too_large;
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size()), &g_free);
    return WikiImageData{std::string(*mime), std::string(encoded.get())};
}

// rel only words the message: "a.md" gives "wiki: 更新 a.md", and an absent or empty one gives
// "wiki: 更新". It does not narrow what is committed.
Result<void> commit(std::string_view root, const std::optional<std::string>& rel) {
    if (rel && hostile_rel(*rel)) return make_error("wiki 路径非法");
    auto gap = VANTLE_TRY(
        commit_with(root, rel && !rel->empty() ? "wiki: 更新 " + *rel : std::string("wiki: 更新")));
    // Recording history is the whole request here, so the gap that a save merely reports becomes
    // an error.
    if (gap) return make_error(std::move(*gap));
    return ok();
}

}  // namespace vantle::wiki

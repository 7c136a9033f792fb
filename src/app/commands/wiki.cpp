#include "app/commands/commands.hpp"

#include "wiki/folder.hpp"
#include "wiki/listing.hpp"
#include "wiki/seed.hpp"

namespace vantle::app::commands {

namespace {

IpcResult null_or_error(Result<void> r) {
    if (!r.ok()) return std::move(r).error();
    return null_result();
}

}  // namespace

IpcResult wiki_seed(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    return null_or_error(wiki::seed(root));
}

IpcResult wiki_list_tree(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto entries = VANTLE_TRY(wiki::list_tree(root));
    return IpcValue{wiki::to_json(entries)};
}

IpcResult wiki_read_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    auto text = VANTLE_TRY(wiki::read_file(root, rel));
    return IpcValue{json::Json(std::move(text))};
}

IpcResult wiki_write_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    auto content = VANTLE_ARG(call, std::string, "content");
    auto commit = VANTLE_OPT_ARG(call, bool, "commit");
    return null_or_error(wiki::write_file(root, rel, content, commit.value_or(true)));
}

IpcResult wiki_create_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    auto content = VANTLE_ARG(call, std::string, "content");
    return null_or_error(wiki::create_file(root, rel, content));
}

IpcResult wiki_delete_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    return null_or_error(wiki::delete_file(root, rel));
}

IpcResult wiki_ensure_dir(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto dir = VANTLE_ARG(call, std::string, "dir");
    return null_or_error(wiki::ensure_dir(root, dir));
}

IpcResult wiki_read_image(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    auto image = VANTLE_TRY(wiki::read_image(root, rel));
    // Up to 14 MB of Base64: written straight to text instead of through a value tree.
    std::string text = "{\"mime\":" + json::dump(json::Json(image.mime)) + ",\"data\":\"";
    text += image.data;
    text += "\"}";
    return IpcValue{RawJson{std::move(text)}};
}

IpcResult wiki_commit(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_OPT_ARG(call, std::string, "rel");
    return null_or_error(wiki::commit(root, rel));
}

}  // namespace vantle::app::commands

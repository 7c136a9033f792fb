#include "app/commands/commands.hpp"

#include "wiki/folder.hpp"
#include "wiki/listing.hpp"
#include "wiki/paths.hpp"
#include "wiki/seed.hpp"

namespace vantle::app::commands {

namespace {

IpcResult null_or_error(Result<void> r) {
    if (!r.ok()) return std::move(r).error();
    return null_result();
}

// A change that commits answers null, or {"historyError": why} when the change is in place
// but history could not record it: the page says so and asks for the commit again.
IpcResult changed(Result<wiki::HistoryGap> r) {
    if (!r.ok()) return std::move(r).error();
    if (!*r) return null_result();
    return IpcValue{json::Json{{"historyError", std::move(**r)}}};
}

// Every folder command acts only in the folder the user chose in the folder dialog: a
// page cannot name another root, so nothing outside that folder is read, written or
// committed, whoever calls.
Result<void> in_chosen_folder(const CommandCall& call, const std::string& root) {
    std::optional<std::filesystem::path> chosen;
    if (call.context().app) chosen = call.context().app->knowledge_base_folder();
    VANTLE_TRY(wiki::chosen_root(root, chosen));
    return ok();
}

}  // namespace

IpcResult wiki_seed(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    return changed(wiki::seed(root));
}

IpcResult wiki_list_tree(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    auto entries = VANTLE_TRY(wiki::list_tree(root));
    return IpcValue{wiki::to_json(entries)};
}

IpcResult wiki_read_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    auto text = VANTLE_TRY(wiki::read_file(root, rel));
    return IpcValue{json::Json(std::move(text))};
}

// Each page's text, or {"error": why} for a page that could not be read, in the order
// asked: a folder's pages in a few calls instead of one each.
IpcResult wiki_read_files(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rels = VANTLE_ARG(call, std::vector<std::string>, "rels");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    json::Json out = json::Json::array();
    for (auto& text : wiki::read_files(root, rels)) {
        if (text.ok()) out.push_back(json::Json(std::move(text).value()));
        else out.push_back(json::Json{{"error", std::move(text).error().message}});
    }
    return IpcValue{std::move(out)};
}

IpcResult wiki_write_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    auto content = VANTLE_ARG(call, std::string, "content");
    auto commit = VANTLE_OPT_ARG(call, bool, "commit");
    // The hash of the text the page last saw: an outside change since then is never overwritten.
    auto seen_hash = VANTLE_OPT_ARG(call, std::string, "expectedHash");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    return changed(wiki::write_file(root, rel, content, commit.value_or(true), seen_hash));
}

IpcResult wiki_create_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    auto content = VANTLE_ARG(call, std::string, "content");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    return changed(wiki::create_file(root, rel, content));
}

IpcResult wiki_delete_file(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    return changed(wiki::delete_file(root, rel));
}

IpcResult wiki_ensure_dir(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto dir = VANTLE_ARG(call, std::string, "dir");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    return null_or_error(wiki::ensure_dir(root, dir));
}

IpcResult wiki_read_image(const CommandCall& call) {
    auto root = VANTLE_ARG(call, std::string, "root");
    auto rel = VANTLE_ARG(call, std::string, "rel");
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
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
    VANTLE_TRY_VOID(in_chosen_folder(call, root));
    return null_or_error(wiki::commit(root, rel));
}

}  // namespace vantle::app::commands

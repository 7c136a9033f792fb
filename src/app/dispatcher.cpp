/*
 * Turns a command name and payload into a reply. dispatch_command looks the name up in a catalogue
 * sorted at compile time, packs arguments, context and reply into a job and hands it to the sync
 * lane or the task pool, by the command's mode. The job goes through run_command, which builds the
 * CommandCall, runs the body and turns an exception into an error. An unknown name is told by the
 * return value, not through the reply.
 */
#include "app/dispatcher.hpp"

#include <algorithm>
#include <array>

#include "app/commands/commands.hpp"
#include "runtime/task_pool.hpp"
#include "support/guard.hpp"

namespace vantle::app {

namespace {

using namespace commands;

constexpr auto make_catalogue() {
    // The size must match the number of rows: too many do not compile, and too few leave blank
    // entries that are sorted in with the real ones.
    std::array<CommandSpec, 34> c{{
        {"set_api_key", Mode::Sync, set_api_key},
        {"get_api_key", Mode::Sync, get_api_key},
        {"write_chapter_phase1", Mode::Async, write_chapter_phase1},
        {"write_chunk_embeddings_batch", Mode::Async, write_chunk_embeddings_batch},
        {"db_execute_batch", Mode::Async, db_execute_batch},
        {"search_similar_chunks", Mode::Async, search_similar_chunks},
        {"search_chunks_fts", Mode::Async, search_chunks_fts},
        {"backfill_chunk_fts", Mode::Async, backfill_chunk_fts},
        {"update_chunk_contexts_batch", Mode::Async, update_chunk_contexts_batch},
        {"delete_book_with_degrade", Mode::Async, delete_book_with_degrade},
        {"delete_topic_with_degrade", Mode::Async, delete_topic_with_degrade},
        {"move_book_to_topic", Mode::Async, move_book_to_topic},
        // The seed's first commit of a large folder takes a while: it runs beside the folder's
        // first listing and reads instead of before them.
        {"wiki_seed", Mode::Async, wiki_seed},
        {"wiki_list_tree", Mode::Sync, wiki_list_tree},
        {"wiki_read_file", Mode::Sync, wiki_read_file},
        // Reads only, so several batches of one folder load run at once.
        {"wiki_read_files", Mode::Async, wiki_read_files},
        {"wiki_write_file", Mode::Sync, wiki_write_file},
        {"wiki_create_file", Mode::Sync, wiki_create_file},
        {"wiki_delete_file", Mode::Sync, wiki_delete_file},
        {"wiki_ensure_dir", Mode::Sync, wiki_ensure_dir},
        {"wiki_read_image", Mode::Sync, wiki_read_image},
        {"wiki_commit", Mode::Sync, wiki_commit},
        {"zhihu_fetch_run", Mode::Sync, zhihu_fetch_run},
        {"zhihu_fetch_close", Mode::Sync, zhihu_fetch_close},
        {"allow_media_file", Mode::Sync, allow_media_file},
        {"write_transcript_cleanup", Mode::Async, write_transcript_cleanup},
        {"transcribe_remote", Mode::Async, transcribe_remote},
        {"transcribe_media", Mode::Async, transcribe_media},
        {"download_article_image", Mode::Async, download_article_image},
        {"mcp_tool_result", Mode::Sync, mcp_tool_result},
        {"get_youtube_player_url", Mode::Sync, get_youtube_player_url},
        {"get_extension_import_token", Mode::Sync, get_extension_import_token},
        {"preview_git_state", Mode::Sync, preview_git_state},
        {"preview_switch", Mode::Sync, preview_switch},
    }};
    // The rows above can stay grouped by area because this sort gives find_command the name order
    // its binary search needs.
    std::sort(c.begin(), c.end(), [](const CommandSpec& a, const CommandSpec& b) { return a.name < b.name; });
    return c;
}

constexpr auto kCatalogue = make_catalogue();

}  // namespace

std::span<const CommandSpec> catalogue() { return kCatalogue; }

const CommandSpec* find_command(std::string_view name) {
    auto it = std::lower_bound(kCatalogue.begin(), kCatalogue.end(), name,
                               [](const CommandSpec& s, std::string_view n) { return s.name < n; });
    // lower_bound gives the first name not below the one asked: "wiki_read" lands on
    // "wiki_read_file", so the names still have to be compared.
    if (it == kCatalogue.end() || it->name != name) return nullptr;
    return &*it;
}

IpcResult run_command(const CommandSpec& spec, CallPayload args, CommandContext context) {
    // The call keeps only a view of the command name, so it is given the catalogue's own.
    CommandCall call(spec.name, std::move(args), std::move(context));
    // Exceptions never cross the command boundary: a library that throws answers its text,
    // which is logged as well.
    try {
        return spec.body(call);
    } catch (...) {
        std::string text = support::current_exception_text();
        support::report_exception(spec.name, text);
        return make_error(text);
    }
}

bool dispatch_command(std::string_view name, CallPayload args, CommandContext context, Reply reply) {
    const CommandSpec* spec = find_command(name);
    if (spec == nullptr) return false;
    // spec points into kCatalogue, which lasts for the whole program, so the job can run after the
    // caller's name is gone. Arguments, context and reply are moved in, and mutable lets the body
    // move them on, which makes the job good for one run.
    auto job = [spec, args = std::move(args), context = std::move(context),
                reply = std::move(reply)]() mutable {
        support::answer_guarded(spec->name, std::move(reply), [&](const Reply& once) {
            once(run_command(*spec, std::move(args), std::move(context)));
        });
    };
    // Neither mode calls the body directly here: true means the job was handed over, and success
    // or failure arrives through reply.
    if (spec->mode == Mode::Sync) runtime::sync_lane().post(std::move(job));
    else runtime::tasks().spawn(std::move(job));
    return true;
}

}  // namespace vantle::app

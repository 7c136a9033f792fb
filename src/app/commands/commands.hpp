// The bodies behind the catalogue, one file per area. Each reads its arguments in the
// catalogue's order (the first that fails decides the error), then runs.
#pragma once

#include "app/command_call.hpp"

namespace vantle::app::commands {

// keychain.cpp
IpcResult set_api_key(const CommandCall& call);
// Answers the key as a JSON string; a non-empty provider outside the known ones fails before the
// keychain is asked.
IpcResult get_api_key(const CommandCall& call);

// reading_index.cpp
IpcResult write_chapter_phase1(const CommandCall& call);
IpcResult write_chunk_embeddings_batch(const CommandCall& call);
IpcResult search_similar_chunks(const CommandCall& call);
// A connection that cannot be lent is reported and answers an empty hit list, not an error.
IpcResult search_chunks_fts(const CommandCall& call);
// Answers with the value the backfill returns, where the writers around it answer null.
IpcResult backfill_chunk_fts(const CommandCall& call);
IpcResult update_chunk_contexts_batch(const CommandCall& call);

// database.cpp
IpcResult db_execute_batch(const CommandCall& call);

// library.cpp
IpcResult delete_book_with_degrade(const CommandCall& call);
IpcResult delete_topic_with_degrade(const CommandCall& call);
IpcResult move_book_to_topic(const CommandCall& call);

// wiki.cpp
IpcResult wiki_seed(const CommandCall& call);
IpcResult wiki_list_tree(const CommandCall& call);
IpcResult wiki_read_file(const CommandCall& call);
IpcResult wiki_read_files(const CommandCall& call);
// Commits unless "commit" is false: absent or null counts as true.
IpcResult wiki_write_file(const CommandCall& call);
IpcResult wiki_create_file(const CommandCall& call);
IpcResult wiki_delete_file(const CommandCall& call);
// Answers plain null on success, never the historyError object of write, create and delete.
IpcResult wiki_ensure_dir(const CommandCall& call);
IpcResult wiki_read_image(const CommandCall& call);
IpcResult wiki_commit(const CommandCall& call);

// fetch_window.cpp
IpcResult zhihu_fetch_run(const CommandCall& call);
IpcResult zhihu_fetch_close(const CommandCall& call);

// media.cpp
IpcResult allow_media_file(const CommandCall& call);
IpcResult write_transcript_cleanup(const CommandCall& call);
IpcResult transcribe_remote(const CommandCall& call);
IpcResult transcribe_media(const CommandCall& call);
IpcResult download_article_image(const CommandCall& call);

// endpoints.cpp
IpcResult mcp_tool_result(const CommandCall& call);
IpcResult get_youtube_player_url(const CommandCall& call);
// Answers JSON text inside a JSON string, so the page has to parse it once more.
IpcResult get_extension_import_token(const CommandCall& call);

// preview.cpp
IpcResult preview_git_state(const CommandCall& call);
// Works on the current directory, as preview_git_state does; the page names only the branch.
IpcResult preview_switch(const CommandCall& call);

}  // namespace vantle::app::commands

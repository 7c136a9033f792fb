// Generated from src/app/command_table.json by web/scripts/gen-command-table.mjs; edit the
// table and run the script instead of editing this file.
import {
  arrayOf,
  boolean,
  integer,
  nothing,
  number,
  object,
  oneOf,
  string,
  type Check,
} from "./answer-check";

export type HistoryGap = { historyError: string };
export type HistoryAnswer = null | HistoryGap;
export type WikiEntry = { relPath: string; name: string; isDir: boolean; mtimeMs: number | null };
export type ReadFailure = { error: string };
export type WikiImage = { mime: string; data: string };
export type ChunkScore = { chunkId: string; score: number | null };
export type Segment = {
  idx: number;
  beginMs: number;
  endMs: number;
  text: string;
  speakerId: number | null;
};
export type ChapterChunkInput = {
  id: string;
  bookId: string;
  chapterHref: string;
  chapterTitle?: string | null;
  charCount: number;
  cfiStart?: string | null;
  cfiEnd?: string | null;
  summaryOrder: number;
};
export type ParagraphChunkInput = {
  id: string;
  bookId: string;
  chapterChunkId: string;
  text: string;
  charCount: number;
  cfiStart?: string | null;
  cfiEnd?: string | null;
  seq: number;
  structGroupId?: string | null;
};
export type SentenceInput = {
  id: string;
  bookId: string;
  chapterHref: string;
  chunkId?: string | null;
  seqInChunk?: number | null;
  ordinal: number;
  text: string;
  cfiRange: string;
  createdAt: number;
};
export type ChunkEmbeddingInput = {
  chunkId: string;
  bookId: string;
  embedding: number[];
  dim: number;
  model: string;
  createdAt: number;
};
export type ChunkContextInput = { chunkId: string; bookId: string; contextText: string };
export type BatchStatement = { sql: string; params?: unknown[]; expected_rows?: number | null };
export type CleanupUpdate = { idx: number; cleanText: string; paragraph: number };
export type MediaInput = { bookId: string; mediaPath: string; key: string };
export type RemoteMediaInput = { bookId: string; audioUrl: string; key: string };
export type PreviewBranch = { name: string; sha: string; subject: string; committedAt: number };
export type PreviewGitState = {
  isPreview: boolean;
  headSha: string;
  currentBranch: string | null;
  dirty: boolean;
  branches: PreviewBranch[];
};

export interface CommandArgs {
  set_api_key: { provider: string; key: string };
  get_api_key: { provider: string };
  write_chapter_phase1: {
    chapterChunk: ChapterChunkInput;
    paragraphChunks: ParagraphChunkInput[];
    sentences: SentenceInput[];
  };
  write_chunk_embeddings_batch: { embeddings: ChunkEmbeddingInput[] };
  db_execute_batch: { statements: BatchStatement[] };
  search_similar_chunks: {
    bookId: string;
    queryEmbedding: number[];
    topK: number;
    chapterChunkIds?: string[] | null;
  };
  search_chunks_fts: {
    bookId: string;
    query: string;
    topK: number;
    chapterChunkIds?: string[] | null;
  };
  backfill_chunk_fts: { bookId: string };
  update_chunk_contexts_batch: { items: ChunkContextInput[] };
  delete_book_with_degrade: { input: { bookId: string } };
  delete_topic_with_degrade: { topicId: string };
  move_book_to_topic: { input: { bookId: string; topicId?: string | null; source: string } };
  wiki_seed: { root: string };
  wiki_list_tree: { root: string };
  wiki_read_file: { root: string; rel: string };
  wiki_read_files: { root: string; rels: string[] };
  wiki_write_file: {
    root: string;
    rel: string;
    content: string;
    commit?: boolean | null;
    expectedHash?: string | null;
  };
  wiki_create_file: { root: string; rel: string; content: string };
  wiki_delete_file: { root: string; rel: string };
  wiki_ensure_dir: { root: string; dir: string };
  wiki_read_image: { root: string; rel: string };
  wiki_commit: { root: string; rel?: string | null };
  zhihu_fetch_run: { answerUrl: string; visible: boolean };
  zhihu_fetch_close: Record<string, never>;
  allow_media_file: { path: string };
  write_transcript_cleanup: { bookId: string; updates: CleanupUpdate[] };
  transcribe_remote: { input: RemoteMediaInput };
  transcribe_media: { input: MediaInput };
  download_article_image: { url: string; referer: string; destDir: string; fileName: string };
  mcp_tool_result: { id: number; ok: boolean; result?: unknown; error?: string | null };
  get_youtube_player_url: { videoId: string };
  get_extension_import_token: Record<string, never>;
  preview_git_state: Record<string, never>;
  preview_switch: { branch: string };
}

export interface CommandAnswers {
  set_api_key: null;
  get_api_key: string;
  write_chapter_phase1: null;
  write_chunk_embeddings_batch: null;
  db_execute_batch: null;
  search_similar_chunks: { results: ChunkScore[]; skipped: number };
  search_chunks_fts: { results: ChunkScore[] };
  backfill_chunk_fts: number;
  update_chunk_contexts_batch: null;
  delete_book_with_degrade: null;
  delete_topic_with_degrade: null;
  move_book_to_topic: null;
  wiki_seed: HistoryAnswer;
  wiki_list_tree: WikiEntry[];
  wiki_read_file: string;
  wiki_read_files: (string | ReadFailure)[];
  wiki_write_file: HistoryAnswer;
  wiki_create_file: HistoryAnswer;
  wiki_delete_file: HistoryAnswer;
  wiki_ensure_dir: null;
  wiki_read_image: WikiImage;
  wiki_commit: null;
  zhihu_fetch_run: null;
  zhihu_fetch_close: null;
  allow_media_file: null;
  write_transcript_cleanup: null;
  transcribe_remote: { segments: Segment[]; mediaPath: string };
  transcribe_media: Segment[];
  download_article_image: string;
  mcp_tool_result: null;
  get_youtube_player_url: string;
  get_extension_import_token: string;
  preview_git_state: PreviewGitState;
  preview_switch: { nativeChanged: boolean; newSha: string };
}

export type CommandName = keyof CommandArgs;

const checkHistoryGap: Check = object({ historyError: string });
const checkHistoryAnswer: Check = oneOf(nothing, checkHistoryGap);
const checkWikiEntry: Check = object({
  relPath: string,
  name: string,
  isDir: boolean,
  mtimeMs: oneOf(number, nothing),
});
const checkReadFailure: Check = object({ error: string });
const checkWikiImage: Check = object({ mime: string, data: string });
const checkChunkScore: Check = object({ chunkId: string, score: oneOf(number, nothing) });
const checkSegment: Check = object({
  idx: integer,
  beginMs: integer,
  endMs: integer,
  text: string,
  speakerId: oneOf(integer, nothing),
});
const checkPreviewBranch: Check = object({
  name: string,
  sha: string,
  subject: string,
  committedAt: integer,
});
const checkPreviewGitState: Check = object({
  isPreview: boolean,
  headSha: string,
  currentBranch: oneOf(string, nothing),
  dirty: boolean,
  branches: arrayOf(checkPreviewBranch),
});

export const answerChecks: { readonly [C in CommandName]: Check } = {
  set_api_key: nothing,
  get_api_key: string,
  write_chapter_phase1: nothing,
  write_chunk_embeddings_batch: nothing,
  db_execute_batch: nothing,
  search_similar_chunks: object({ results: arrayOf(checkChunkScore), skipped: integer }),
  search_chunks_fts: object({ results: arrayOf(checkChunkScore) }),
  backfill_chunk_fts: integer,
  update_chunk_contexts_batch: nothing,
  delete_book_with_degrade: nothing,
  delete_topic_with_degrade: nothing,
  move_book_to_topic: nothing,
  wiki_seed: checkHistoryAnswer,
  wiki_list_tree: arrayOf(checkWikiEntry),
  wiki_read_file: string,
  wiki_read_files: arrayOf(oneOf(string, checkReadFailure)),
  wiki_write_file: checkHistoryAnswer,
  wiki_create_file: checkHistoryAnswer,
  wiki_delete_file: checkHistoryAnswer,
  wiki_ensure_dir: nothing,
  wiki_read_image: checkWikiImage,
  wiki_commit: nothing,
  zhihu_fetch_run: nothing,
  zhihu_fetch_close: nothing,
  allow_media_file: nothing,
  write_transcript_cleanup: nothing,
  transcribe_remote: object({ segments: arrayOf(checkSegment), mediaPath: string }),
  transcribe_media: arrayOf(checkSegment),
  download_article_image: string,
  mcp_tool_result: nothing,
  get_youtube_player_url: string,
  get_extension_import_token: string,
  preview_git_state: checkPreviewGitState,
  preview_switch: object({ nativeChanged: boolean, newSha: string }),
};

// A podcast episode address becomes a "transcript" book without a media file yet; the
// transcription downloads the audio later.
import { getDatabase } from "@/database";
import { isDesktopApp } from "@/lib/shell";
import { toLibraryBook } from "@/library/book-mapping";
import type { LibraryBook } from "@/library/types";
import { resolvePodcastEpisode } from "./article/podcast";
import { isDuplicateFailure } from "./duplicate";

const INSERT_EPISODE =
  "INSERT INTO books (id, file_path, title, author, language, cover_data, format, media_path, toc, created_at, source_url) " +
  "VALUES (?, ?, ?, ?, '', ?, 'transcript', NULL, '[]', ?, ?)";

export async function importPodcastEpisode(
  address: string,
  signal?: AbortSignal,
): Promise<LibraryBook> {
  const episode = await resolvePodcastEpisode(address);
  signal?.throwIfAborted();
  const id = crypto.randomUUID();
  const createdAt = Date.now();
  const title = episode.title || "未命名单集";
  if (isDesktopApp()) {
    try {
      await (
        await getDatabase()
      ).execute(INSERT_EPISODE, [
        id,
        address,
        title,
        episode.podcastName,
        episode.coverData,
        createdAt,
        episode.episodeUrl,
      ]);
    } catch (e) {
      if (isDuplicateFailure(e)) throw new Error("DUPLICATE", { cause: e });
      throw e;
    }
  }
  return toLibraryBook({
    id,
    file_path: address,
    title,
    author: episode.podcastName,
    language: "",
    cover_data: episode.coverData,
    format: "transcript",
    media_path: null,
    source_url: episode.episodeUrl,
    total_chars: null,
    toc: "[]",
    created_at: createdAt,
    ai_summary: null,
    tags: null,
    topic_id: null,
    topic_source: null,
    first_opened_at: null,
  });
}

// One transcription of a book through the native side: a local media file with
// transcribe_media, a podcast episode (resolved again from its page) with
// transcribe_remote; the book's progress events are passed on, and the transcript is
// cleaned afterwards when the LLM key is set.
import { getDashScopeKey } from "@/ai/api-keys";
import { getDatabase } from "@/database";
import { resolvePodcastEpisode } from "@/import/article/podcast";
import { invoke, isDesktopApp, listen, type UnlistenFn } from "@/lib/shell";
import { cleanTranscript } from "./cleanup";
import type { Segment } from "./segment";

export const TRANSCRIBE_PROGRESS_EVENT = "transcribe-progress";
export const NO_SPEECH_KEY = "未配置阿里云百炼 API Key，请在设置中填写";
// A transcript book that has neither a file nor an episode page has nothing to transcribe.
export const NO_MEDIA = "缺少媒体文件，无法转写";

export type ProgressHandler = (payload: unknown) => void;

// What a transcription needs of a library book.
export interface TranscribableBook {
  id: string;
  format: string;
  mediaPath?: string;
  sourceUrl?: string;
}

async function speechKey(): Promise<string> {
  const key = await getDashScopeKey();
  if (!key) throw new Error(NO_SPEECH_KEY);
  return key;
}

// The book's events, and those that name no book.
async function follow(bookId: string, onProgress?: ProgressHandler): Promise<UnlistenFn> {
  if (!onProgress) return () => {};
  return listen<unknown>(TRANSCRIBE_PROGRESS_EVENT, (event) => {
    const payload = event.payload;
    const id =
      payload !== null && typeof payload === "object"
        ? (payload as Record<string, unknown>).bookId
        : undefined;
    if (id === undefined || id === bookId) onProgress(payload);
  });
}

// A failed clean-up never fails the run: the raw transcript is stored already.
async function cleanOrKeepRaw(bookId: string, segments: Segment[], warning: string) {
  try {
    await cleanTranscript(bookId, segments);
  } catch (e) {
    console.warn(warning, e);
  }
}

export async function transcribeLocalMedia(
  book: TranscribableBook,
  onProgress?: ProgressHandler,
): Promise<void> {
  if (!isDesktopApp() || book.format !== "transcript") return;
  if (!book.mediaPath) throw new Error(NO_MEDIA);
  const key = await speechKey();
  const unlisten = await follow(book.id, onProgress);
  try {
    const segments = await invoke("transcribe_media", {
      input: { bookId: book.id, mediaPath: book.mediaPath, key },
    });
    await cleanOrKeepRaw(book.id, segments, "[transcription] 清洗跳过，沿用原始转写：");
  } finally {
    unlisten();
  }
}

export async function transcribePodcast(
  book: TranscribableBook,
  onProgress?: ProgressHandler,
  onMediaPath?: (path: string) => void,
): Promise<void> {
  if (!isDesktopApp() || book.format !== "transcript") return;
  if (!book.sourceUrl) throw new Error("该播客缺少来源链接，无法转写");
  const key = await speechKey();
  const episode = await resolvePodcastEpisode(book.sourceUrl);
  const unlisten = await follow(book.id, onProgress);
  try {
    const { segments, mediaPath } = await invoke("transcribe_remote", {
      input: { bookId: book.id, audioUrl: episode.audioUrl, key },
    });
    if (mediaPath) {
      try {
        await (
          await getDatabase()
        ).execute("UPDATE books SET media_path = ? WHERE id = ?", [mediaPath, book.id]);
      } catch (e) {
        console.warn("[podcast] 回写 media_path 失败：", e);
      }
      onMediaPath?.(mediaPath);
    }
    await cleanOrKeepRaw(book.id, segments, "[podcast] 清洗跳过，沿用原始转写：");
  } finally {
    unlisten();
  }
}

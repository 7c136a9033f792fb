// Pages captured by the browser extension reach the page as "extension-import" events. A
// page whose address is already an article of the library replaces that article's title
// and content; any other page is imported as a new book. Either way the article's remote
// images are then stored locally, in the background.
import { localizeArticleImages } from "@/import/article/article-images";
import { normalizeTitle } from "@/import/article/normalize-title";
import { sanitizeHtml } from "@/import/article/sanitize";
import { booksStore } from "@/library/books-store";
import { findBookBySourceUrl, updateArticleContent } from "@/library/library-repository";
import type { ImportPayload } from "@/library/types";
import { isYouTubeVideoUrl } from "@/reader/video-id";
import { listenOnce } from "./listen-once";

export type ExtensionImportOutcome = "ignored" | "created" | "updated";

// A video page may come without html: the article view shows the video for its address.
export function validateImportPayload(payload: unknown): ImportPayload | null {
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) return null;
  const p = payload as Record<string, unknown>;
  const url = typeof p.url === "string" ? p.url.trim() : "";
  const html = typeof p.html === "string" ? p.html : "";
  if (!url || (html.trim() === "" && !isYouTubeVideoUrl(url))) return null;
  return {
    url,
    title: typeof p.title === "string" ? p.title : "",
    html,
    ...(typeof p.siteName === "string" ? { siteName: p.siteName } : {}),
    ...(typeof p.capturedAt === "number" ? { capturedAt: p.capturedAt } : {}),
  };
}

async function createBook(payload: ImportPayload): Promise<ExtensionImportOutcome> {
  const [outcome] = await booksStore
    .getState()
    .importBooks([{ type: "extension", path: payload.url, extensionPayload: payload }]);
  if (outcome && "error" in outcome) {
    console.error("[extensionImport] 导入失败:", outcome.error, outcome.errorMessage);
    return "ignored";
  }
  const book = outcome?.book;
  console.info(`[extensionImport] 已新建《${book?.title ?? payload.title}》`);
  if (book?.id) void localizeArticleImages(book.id, payload.url);
  return "created";
}

export async function handleExtensionImport(payload: unknown): Promise<ExtensionImportOutcome> {
  const page = validateImportPayload(payload);
  if (!page) {
    console.warn("[extensionImport] payload 不合法（缺 url，或普通页面缺 html），已忽略:", payload);
    return "ignored";
  }
  const existing = await findBookBySourceUrl(page.url);
  if (!existing) return createBook(page);

  // A transcript or other book stored from this address keeps what it has: its content is
  // not the page's.
  if (existing.format !== "article") {
    console.warn(
      `[extensionImport] 同一地址的书《${existing.title}》不是文章（${existing.format}），未覆盖，已忽略:`,
      page.url,
    );
    return "ignored";
  }
  const title = normalizeTitle(page.title || existing.title);
  const store = booksStore.getState();
  if (page.html.trim() === "") {
    // A capture without content (a video page) must not wipe the stored one.
    await store.updateBookMeta(existing.id, { title });
  } else {
    await updateArticleContent(existing.id, title, sanitizeHtml(page.html));
    store.patchBook(existing.id, { title });
    void localizeArticleImages(existing.id, page.url);
  }
  console.info(`[extensionImport] 已更新《${title}》（同 URL 重存）`);
  return "updated";
}

export const startExtensionImportListener = listenOnce(
  "extension-import",
  (payload) => {
    handleExtensionImport(payload).catch((error) =>
      console.error("[extensionImport] 入库失败:", error),
    );
  },
  "[extensionImport]",
);

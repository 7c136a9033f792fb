// Stored web articles arrive with remote images; this copies each of them into the data
// folder (one native download at a time) and stores the article again with asset
// addresses, so it shows its images offline. An image that cannot be fetched keeps its
// remote address and is tried again on the next run.
import { getContentRawText, replaceArticleRawText } from "@/library/library-repository";
import { convertFileSrc, invoke, isDesktopApp } from "@/lib/shell";

// The runs going on in this page, by book.
const localizingBookIds = new Map<string, Promise<number>>();

// A later run sees a newer text only when it was stored between its read and its write;
// after a few such collisions the images wait for the next run.
const MAX_STORE_ATTEMPTS = 3;

function hex8(n: number): string {
  return (n >>> 0).toString(16).padStart(8, "0");
}

// The file name for an image address: FNV-1a and djb2 of its UTF-16 units, with the
// image extension of its path when it has one.
export function articleImageFileName(url: string): string {
  let h = 2166136261;
  let g = 5381;
  for (let i = 0; i < url.length; i++) {
    const c = url.charCodeAt(i);
    h = Math.imul(h ^ c, 16777619) >>> 0;
    g = (Math.imul(g, 33) + c) >>> 0;
  }
  const base = hex8(h) + hex8(g);
  const [path = ""] = url.split(/[?#]/, 1);
  const ext = /\.(jpg|jpeg|png|gif|webp|avif|bmp|svg)$/i.exec(path)?.[1];
  return ext ? `${base}.${ext.toLowerCase()}` : base;
}

export function isRemoteImageSrc(src: string | null | undefined): boolean {
  return typeof src === "string" && /^https?:\/\//i.test(src.trim());
}

function remoteImages(doc: Document): HTMLImageElement[] {
  return Array.from(doc.querySelectorAll("img")).filter((img) =>
    isRemoteImageSrc(img.getAttribute("src")),
  );
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}

export function listRemoteImageSources(html: string): string[] {
  const sources = remoteImages(parse(html)).map((img) => img.getAttribute("src")!.trim());
  return [...new Set(sources)];
}

export function hasRemoteImages(html: string): boolean {
  if (!html.includes("<img")) return false;
  return listRemoteImageSources(html).length > 0;
}

// The article's body with every image the map has a local address for pointed at it, or
// null when none is.
function rewrite(html: string, local: Map<string, string>): string | null {
  const doc = parse(html);
  let changed = false;
  for (const img of remoteImages(doc)) {
    const to = local.get(img.getAttribute("src")!.trim());
    if (to) {
      img.setAttribute("src", to);
      changed = true;
    }
  }
  return changed ? doc.body.innerHTML : null;
}

// For each image that a run pointed at its copy, the remote address it had before and the
// local one it has now; empty when the two texts are not the same article's images.
export function localizedImageSources(before: string, after: string): Map<string, string> {
  const local = new Map<string, string>();
  const was = Array.from(parse(before).querySelectorAll("img"));
  const now = Array.from(parse(after).querySelectorAll("img"));
  if (was.length !== now.length) return local;
  was.forEach((img, i) => {
    const from = img.getAttribute("src")?.trim() ?? "";
    const to = now[i]?.getAttribute("src")?.trim() ?? "";
    if (isRemoteImageSrc(from) && to && !isRemoteImageSrc(to)) local.set(from, to);
  });
  return local;
}

// Downloads the article's remote images and stores it with local addresses; answers how
// many images were localised. Never throws.
export function localizeArticleImages(bookId: string, referer?: string): Promise<number> {
  if (!isDesktopApp() || !bookId || localizingBookIds.has(bookId)) return Promise.resolve(0);
  const run = localize(bookId, referer).finally(() => localizingBookIds.delete(bookId));
  localizingBookIds.set(bookId, run);
  return run;
}

// Settles when the book's run going on now, if any, has ended: a view that asked while
// the import's run was still downloading learns when the copies are there.
export async function articleImagesSettled(bookId: string): Promise<void> {
  await localizingBookIds.get(bookId);
}

async function localize(bookId: string, referer: string | undefined): Promise<number> {
  try {
    const html = await getContentRawText(bookId);
    if (!html || !html.includes("<img")) return 0;
    const sources = listRemoteImageSources(html);
    if (sources.length === 0) return 0;

    const local = new Map<string, string>();
    for (const src of sources) {
      try {
        const path = await invoke("download_article_image", {
          url: src,
          referer: referer ?? "",
          destDir: bookId,
          fileName: articleImageFileName(src),
        });
        local.set(src, convertFileSrc(path));
      } catch (error) {
        console.warn("[articleImage] 图片下载失败，保留外链:", src, error);
        local.set(src, "");
      }
    }
    const count = [...local.values()].filter(Boolean).length;
    if (count === 0) return 0;

    // The downloads took a while: store only over the text that was read, and when a
    // newer one arrived meanwhile, point its images at the copies instead.
    let expected = html;
    for (let attempt = 0; attempt < MAX_STORE_ATTEMPTS; attempt++) {
      const next = rewrite(expected, local);
      if (next === null) return 0;
      if (await replaceArticleRawText(bookId, expected, next)) {
        console.info(`[articleImage] 本地化完成：${count}/${local.size} 张（book ${bookId}）`);
        return count;
      }
      expected = await getContentRawText(bookId);
      if (!expected) return 0;
    }
    return 0;
  } catch (error) {
    console.error("[articleImage] 本地化异常:", error);
    return 0;
  }
}

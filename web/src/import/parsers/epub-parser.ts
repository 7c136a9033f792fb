// EPUB files through epub.js (JSZip underneath), opened on their bytes: the metadata, cover
// and contents at import; the spine's text in the background, one item loaded at a time.
import type { Book, NavItem } from "epubjs";
import type { TocEntry } from "@/library/types";
import { errorText } from "@/lib/error-text";
import { readSourceBytes } from "../source-file";
import type { BookParser, DeepParseResult } from "../types";

const MAX_TOC_DEPTH = 3;
const INTRO_LABELS = ["introduction", "preface", "prologue", "前言", "序言", "引言"];

export async function openBook(bytes: Uint8Array): Promise<Book> {
  const { default: ePub } = await import("epubjs");
  const buffer = bytes.buffer.slice(
    bytes.byteOffset,
    bytes.byteOffset + bytes.byteLength,
  ) as ArrayBuffer;
  // Opened explicitly: a book given its data in the constructor swallows an open failure
  // and never becomes ready.
  const book = ePub();
  try {
    await book.open(buffer, "binary");
    await book.ready;
  } catch (e) {
    book.destroy();
    // epub.js rejects with plain {message} objects (a missing container.xml, say).
    throw e instanceof Error ? e : new Error(errorText(e));
  }
  return book;
}

// "[Series] 《Title》 【Edition】" → "Title Edition".
export function cleanEpubTitle(title: string): string {
  return title
    .replace(/\[[^\]]*\]/g, "")
    .replace(/[《》【】]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

export function convertToc(items: NavItem[] | undefined, depth = 1): TocEntry[] {
  if (!items || depth > MAX_TOC_DEPTH) return [];
  return items.map((item, i) => ({
    id: item.id || `toc-${i}`,
    label: item.label?.trim() || `Chapter ${i + 1}`,
    href: item.href || "",
    subitems: convertToc(item.subitems, depth + 1),
  }));
}

const childrenNamed = (parent: Element, name: string) =>
  Array.from(parent.children).filter((e) => e.localName === name);

function navPointItems(parent: Element): NavItem[] {
  return childrenNamed(parent, "navPoint").map((point) => ({
    id: point.getAttribute("id") ?? "",
    href: childrenNamed(point, "content")[0]?.getAttribute("src") ?? "",
    label: childrenNamed(point, "navLabel")[0]?.textContent ?? "",
    subitems: navPointItems(point),
  }));
}

// epub.js nests an NCX's navPoints by their ids, so when ids repeat (EPUB 2 books often give
// every navPoint the same one) or are missing, the entries collapse into a few. Then the
// nesting is read from the NCX's own elements; otherwise epub.js's contents stand.
async function ncxContentsByStructure(book: Book): Promise<NavItem[] | null> {
  const { navPath, ncxPath } = book.packaging;
  if (navPath || !ncxPath) return null;
  try {
    const ncx = (await book.load(ncxPath)) as Document;
    const ids = Array.from(ncx.getElementsByTagName("navPoint"), (p) => p.getAttribute("id"));
    if (ids.every((id) => id) && new Set(ids).size === ids.length) return null;
    const navMap = ncx.getElementsByTagName("navMap")[0];
    return navMap ? navPointItems(navMap) : null;
  } catch {
    return null;
  }
}

async function bookContents(book: Book): Promise<NavItem[]> {
  const navigation = await book.loaded.navigation;
  return (await ncxContentsByStructure(book)) ?? navigation.toc;
}

function findIntroHref(items: NavItem[] | undefined): string | undefined {
  for (const item of items ?? []) {
    const label = (item.label ?? "").toLowerCase();
    if (INTRO_LABELS.some((k) => label.includes(k))) return item.href;
    const inner = findIntroHref(item.subitems);
    if (inner !== undefined) return inner;
  }
  return undefined;
}

function bareHref(href: string): string {
  return href.split("#")[0].replace(/^\.\//, "");
}

export function hrefsMatch(a: string, b: string): boolean {
  const x = bareHref(a);
  const y = bareHref(b);
  return x !== "" && y !== "" && (x === y || x.endsWith(y) || y.endsWith(x));
}

async function coverDataUrl(book: Book): Promise<string | null> {
  try {
    const url = await book.coverUrl();
    if (!url) return null;
    const blob = await (await fetch(url)).blob();
    return await new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
  } catch {
    return null;
  }
}

interface SpineSection {
  href: string;
  load(request: unknown): Promise<unknown>;
  unload(): void;
  document?: Document;
}

export const EpubParser: BookParser = {
  supportedExtensions: ["epub"],
  async quickParse(source) {
    const book = await openBook(await readSourceBytes(source));
    try {
      const [metadata, contents] = await Promise.all([book.loaded.metadata, bookContents(book)]);
      const coverData = await coverDataUrl(book);
      const title = cleanEpubTitle(metadata.title ?? "");
      const author = metadata.creator ?? "";
      const language = (metadata.language || "en").toLowerCase().slice(0, 2);
      const toc = convertToc(contents);
      const seed = [
        title && "书名：" + title,
        author && "作者：" + author,
        toc.length > 0 && "目录：" + toc.map((t) => t.label).join("、"),
      ].filter(Boolean);
      return { title, author, language, coverData, toc, format: "epub", seedText: seed.join("\n") };
    } finally {
      book.destroy();
    }
  },
  async deepParse(source): Promise<DeepParseResult> {
    const book = await openBook(await readSourceBytes(source));
    try {
      await book.loaded.spine;
      let introHref: string | undefined;
      try {
        introHref = findIntroHref(await bookContents(book));
      } catch {
        introHref = undefined;
      }
      const sections: SpineSection[] = [];
      book.spine.each((s: SpineSection) => sections.push(s));
      let totalChars = 0;
      let seedText = "";
      let introText = "";
      let fallbackIntro = "";
      for (const section of sections) {
        try {
          await section.load(book.load.bind(book));
          const text = section.document?.body?.textContent ?? "";
          totalChars += text.length;
          if (!seedText && text.length > 100) seedText = text.slice(0, 2000);
          if (!introText && introHref && hrefsMatch(section.href, introHref))
            introText = text.slice(0, 1500);
          if (!fallbackIntro && text.length > 200) fallbackIntro = text.slice(0, 1500);
        } catch {
          // A broken item is skipped.
        } finally {
          section.unload();
        }
      }
      const result: DeepParseResult = { totalChars };
      if (seedText) result.seedText = seedText;
      const intro = introText || fallbackIntro;
      if (intro) result.introText = intro;
      return result;
    } finally {
      book.destroy();
    }
  },
};

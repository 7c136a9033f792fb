// EPUB files through epub.js (JSZip underneath), opened on their bytes: the metadata, cover
// and contents at import; the spine's text in the background, one item loaded at a time.
import type { Book, NavItem } from "epubjs";
import type { TocEntry } from "@/library/types";
import { errorText } from "@/lib/error-text";
import { readSourceBytes } from "../source-file";
import { isPicture, mediaTypeOf, openEpub, spineItems, type SpineItem } from "./epub-open";
import type { BookParser, DeepParseResult } from "../types";

const INTRO_LABELS = ["introduction", "preface", "prologue", "前言", "序言", "引言"];

export async function openBook(bytes: Uint8Array): Promise<Book> {
  try {
    return await openEpub(bytes);
  } catch (e) {
    // epub.js rejects with plain {message} objects (a missing container.xml, say).
    throw e instanceof Error ? e : new Error(errorText(e));
  }
}

// "[Series] 《Title》 【Edition】" → "Title Edition".
export function cleanEpubTitle(title: string): string {
  return title
    .replace(/\[[^\]]*\]/g, "")
    .replace(/[《》【】]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}

// Every entry, nested as the book nests it; how deep the reader draws them is its own affair.
export function convertToc(items: NavItem[] | undefined): TocEntry[] {
  return (items ?? []).map((item, i) => ({
    id: item.id || `toc-${i}`,
    label: item.label?.trim() || `Chapter ${i + 1}`,
    href: item.href || "",
    subitems: convertToc(item.subitems),
  }));
}

const childrenNamed = (parent: Element, name: string) =>
  Array.from(parent.children).filter((e) => e.localName === name);

const OPS_NS = "http://www.idpf.org/2007/ops";
const BOOK_ORIGIN = "https://book.invalid";

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// An address given in a file of the book (the navigation document or the NCX, named from the
// package's folder) as the package names it: from the package's folder, with its fragment.
export function fromPackage(href: string, fileHref: string): string {
  if (!href) return "";
  try {
    const url = new URL(href, new URL(fileHref, `${BOOK_ORIGIN}/`));
    if (url.origin !== BOOK_ORIGIN) return href;
    return decoded(url.pathname.slice(1)) + decoded(url.hash);
  } catch {
    return href;
  }
}

// An entry without a link (a heading over its children) keeps its place with no address.
function navListItems(list: Element, fileHref: string): NavItem[] {
  return childrenNamed(list, "li").map((li) => {
    const link = childrenNamed(li, "a")[0] ?? childrenNamed(li, "span")[0];
    const nested = childrenNamed(li, "ol")[0];
    const href = fromPackage(link?.getAttribute("href") ?? "", fileHref);
    return {
      // epub.js names an entry without an id after its address; stored books keep that.
      id: li.getAttribute("id") || href,
      href,
      label: link?.textContent ?? "",
      subitems: nested ? navListItems(nested, fileHref) : [],
    };
  });
}

function navDocumentItems(doc: Document, fileHref: string): NavItem[] {
  const navs = Array.from(doc.getElementsByTagNameNS("*", "nav"));
  const toc = navs.find((nav) =>
    (nav.getAttributeNS(OPS_NS, "type") ?? nav.getAttribute("epub:type") ?? "")
      .split(/\s+/)
      .includes("toc"),
  );
  const list = toc && (childrenNamed(toc, "ol")[0] ?? toc.getElementsByTagNameNS("*", "ol")[0]);
  return list ? navListItems(list, fileHref) : [];
}

function navPointItems(parent: Element, fileHref: string): NavItem[] {
  return childrenNamed(parent, "navPoint").map((point) => ({
    id: point.getAttribute("id") ?? "",
    href: fromPackage(childrenNamed(point, "content")[0]?.getAttribute("src") ?? "", fileHref),
    label: childrenNamed(point, "navLabel")[0]?.textContent ?? "",
    subitems: navPointItems(point, fileHref),
  }));
}

function ncxItems(doc: Document, fileHref: string): NavItem[] {
  const navMap = doc.getElementsByTagNameNS("*", "navMap")[0];
  return navMap ? navPointItems(navMap, fileHref) : [];
}

const entryCount = (items: NavItem[]): number =>
  items.reduce((n, item) => n + 1 + entryCount(item.subitems ?? []), 0);

async function readContents(
  book: Book,
  fileHref: string | undefined,
  read: (doc: Document, fileHref: string) => NavItem[],
): Promise<NavItem[]> {
  if (!fileHref) return [];
  try {
    return read((await book.load(fileHref)) as Document, fileHref);
  } catch {
    return [];
  }
}

// Read from the book's own files, nested by their elements: epub.js nests an NCX's entries
// by their ids (which EPUB 2 books often repeat or leave out) and drops list items of a
// navigation document that it does not expect. With both a navigation document and an NCX,
// the fuller of the two is the one the book keeps complete.
async function bookContents(book: Book): Promise<NavItem[]> {
  const { navPath, ncxPath } = book.packaging;
  const [nav, ncx] = await Promise.all([
    readContents(book, navPath, navDocumentItems),
    readContents(book, ncxPath, ncxItems),
  ]);
  return entryCount(ncx) > entryCount(nav) ? ncx : nav;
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
  return (href.split("#")[0] ?? "").replace(/^\.\//, "");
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

interface SpineSection extends SpineItem {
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
      // Pages that are pictures hold no text.
      const sections = (spineItems(book) as unknown as SpineSection[]).filter(
        (s) => !isPicture(mediaTypeOf(book, s)),
      );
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
        } catch (e) {
          console.warn("[epub] 跳过无法读取的章节:", section.href, e);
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

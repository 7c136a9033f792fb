// Opening a book for reading: epub.js on the file's bytes, refusing books whose text is
// encrypted (DRM), which would otherwise show as empty or garbled pages, and keeping every
// script of the book from running.
import type { Book } from "epubjs";
import type JSZip from "jszip";
import { openBook } from "@/import/parsers/epub-parser";

export const ENCRYPTED_BOOK_MESSAGE = "此书已加密（DRM），无法阅读";

// Embedded fonts may be obfuscated by these methods; that hides nothing of the text.
const FONT_OBFUSCATION = new Set([
  "http://www.idpf.org/2008/embedding",
  "http://ns.adobe.com/pdf/enc#RC",
]);

export async function isEncryptedBook(zip: JSZip): Promise<boolean> {
  if (zip.file("META-INF/rights.xml")) return true;
  const xml = await zip.file("META-INF/encryption.xml")?.async("string");
  if (!xml) return false;
  const doc = new DOMParser().parseFromString(xml, "application/xml");
  const methods = [...doc.getElementsByTagNameNS("*", "EncryptionMethod")];
  return methods.some((m) => !FONT_OBFUSCATION.has(m.getAttribute("Algorithm") ?? ""));
}

// The section frames must allow scripts: WebKit runs no event listener at all, not even the
// reader's own from the page, in a sandboxed frame without them. The book's own scripts stay
// off all the same: every section document carries a policy that allows no script, plugin or
// nested frame, its script elements are made inert and it cannot refresh itself elsewhere.
// Elements are kept, so positions in the book (CFIs) stay those of its own markup.
export const SECTION_POLICY =
  "script-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'";
const XHTML_NS = "http://www.w3.org/1999/xhtml";

export function guardSection(doc: Document): void {
  const root = doc.documentElement;
  if (!root) return;
  let head = doc.getElementsByTagNameNS("*", "head")[0] ?? doc.querySelector("head");
  if (!head) {
    head = doc.createElementNS(root.namespaceURI ?? XHTML_NS, "head");
    root.insertBefore(head, root.firstChild);
  }
  const meta = doc.createElementNS(head.namespaceURI ?? XHTML_NS, "meta");
  meta.setAttribute("http-equiv", "Content-Security-Policy");
  meta.setAttribute("content", SECTION_POLICY);
  head.insertBefore(meta, head.firstChild);
  for (const script of doc.getElementsByTagNameNS("*", "script"))
    script.setAttribute("type", "application/x-inert-script");
  for (const refresh of doc.querySelectorAll("meta[http-equiv]"))
    if (refresh.getAttribute("http-equiv")?.toLowerCase() === "refresh")
      refresh.removeAttribute("http-equiv");
}

export async function openReadableBook(bytes: Uint8Array): Promise<Book> {
  const book = await openBook(bytes);
  try {
    book.spine.hooks.content.register((doc: Document) => guardSection(doc));
    const zip = (book.archive as unknown as { zip?: JSZip } | undefined)?.zip;
    if (zip && (await isEncryptedBook(zip))) throw new Error(ENCRYPTED_BOOK_MESSAGE);
  } catch (e) {
    book.destroy();
    throw e;
  }
  return book;
}

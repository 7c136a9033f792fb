// Opening a book for reading: epub.js on the file's bytes, refusing books whose text is
// encrypted (DRM), which would otherwise show as empty or garbled pages, and making every
// section inert before it is shown.
import type { Book } from "epubjs";
import type JSZip from "jszip";
import { sanitizeHtml } from "@/import/article/sanitize";
import {
  isPicture,
  mediaTypeOf,
  pictureAddress,
  spineItems,
  type SpineItem,
} from "@/import/parsers/epub-open";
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

// Sections are shown in frames sandboxed without scripts, so nothing of the book runs
// whatever its markup. Each section is also made inert on its own, as the frame's HTML
// parser will read it: a policy that allows no script, plugin, nested frame or form first in
// its head, scripts, handlers and script addresses made inert, nested frames and objects
// emptied, refreshes dropped. Elements are kept, so positions in the book (CFIs) stay those of
// its own markup.
export const SECTION_POLICY =
  "script-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; " +
  "worker-src 'none'; form-action 'none'";
const XHTML_NS = "http://www.w3.org/1999/xhtml";
const INERT_SCRIPT_TYPE = "application/x-inert-script";
const URL_ATTRIBUTES = new Set([
  "href",
  "xlink:href",
  "src",
  "action",
  "formaction",
  "data",
  "poster",
  "background",
]);
const EMBEDDED = "iframe, frame, object, embed, applet";
const EMBEDDED_SOURCES = ["src", "srcdoc", "data", "code", "codebase"];

// As the URL parser reads it: tabs and line breaks dropped, leading controls and spaces too.
export function isScriptUrl(value: string): boolean {
  const url = value.replace(/[\t\n\r]/g, "");
  let start = 0;
  while (start < url.length && url.charCodeAt(start) <= 0x20) start++;
  return /^(?:javascript|vbscript|livescript):/i.test(url.slice(start));
}

// Works on a document made by the HTML parser, where names are matched without regard to
// case and the head is the one the frame will have.
export function guardSection(doc: Document): void {
  const meta = doc.createElement("meta");
  meta.setAttribute("http-equiv", "Content-Security-Policy");
  meta.setAttribute("content", SECTION_POLICY);
  doc.head.prepend(meta);
  for (const element of doc.querySelectorAll("*")) {
    for (const { name, value } of [...element.attributes]) {
      const lower = name.toLowerCase();
      if (lower.startsWith("on") || (URL_ATTRIBUTES.has(lower) && isScriptUrl(value)))
        element.removeAttribute(name);
    }
  }
  for (const script of doc.querySelectorAll("script")) {
    script.setAttribute("type", INERT_SCRIPT_TYPE);
    for (const name of ["src", "href", "xlink:href"]) script.removeAttribute(name);
  }
  for (const embedded of doc.querySelectorAll(EMBEDDED))
    for (const name of EMBEDDED_SOURCES) embedded.removeAttribute(name);
  for (const form of doc.querySelectorAll("form")) form.removeAttribute("action");
  for (const button of doc.querySelectorAll("[formaction]")) button.removeAttribute("formaction");
  for (const refresh of doc.querySelectorAll("meta[http-equiv]"))
    if (refresh.getAttribute("http-equiv")?.trim().toLowerCase() === "refresh")
      refresh.removeAttribute("http-equiv");
}

// A section's text as the frame will show it: read by the HTML parser, as the frame reads it,
// made inert, and written out again.
export function inertSectionHtml(output: string): string {
  const doc = new DOMParser().parseFromString(output, "text/html");
  guardSection(doc);
  return doc.documentElement.outerHTML;
}

interface SectionDocument {
  url: string;
  document?: Document;
  contents?: Element;
}

// A section that is not well-formed XML comes out of the XML parser as an error report and
// whatever came before the error. It is read again by the HTML parser, which recovers as a
// browser would, and only what the sanitiser keeps of it is shown.
export async function repairUnparsedSection(
  doc: Document,
  section: SectionDocument,
  readText: (url: string) => Promise<string>,
): Promise<void> {
  if (doc.getElementsByTagNameNS("*", "parsererror").length === 0) return;
  const parsed = new DOMParser().parseFromString(await readText(section.url), "text/html");
  const clean = new DOMParser().parseFromString(sanitizeHtml(parsed.body.innerHTML), "text/html");
  const root = doc.createElementNS(XHTML_NS, "html");
  const head = doc.createElementNS(XHTML_NS, "head");
  const title = doc.createElementNS(XHTML_NS, "title");
  title.textContent = parsed.title;
  head.append(title);
  const body = doc.createElementNS(XHTML_NS, "body");
  for (const node of clean.body.childNodes) body.append(doc.importNode(node, true));
  root.append(head, body);
  while (doc.firstChild) doc.firstChild.remove();
  doc.append(root);
  section.document = doc;
  section.contents = root;
}

export const UNREADABLE_SECTION_MESSAGE = "这一部分无法显示：书中的文件缺失或已损坏";

const escapeXml = (text: string) =>
  text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]!);

function pageDocument(title: string, style: string, body: string): Document {
  return new DOMParser().parseFromString(
    `<html xmlns="${XHTML_NS}"><head><title>${escapeXml(title)}</title><style>${style}</style></head>` +
      `<body>${body}</body></html>`,
    "application/xhtml+xml",
  );
}

// A spine item that is a picture, shown as a page that holds it whole.
export function pictureDocument(address: string): Document {
  // No title: the picture's own name in the text would be taken for its address.
  return pageDocument(
    "",
    "body { margin: 0; display: flex; align-items: center; justify-content: center; height: 100vh; }" +
      " img { display: block; max-width: 100%; max-height: 100vh; object-fit: contain; }",
    `<img src="${escapeXml(address)}" alt=""/>`,
  );
}

// In place of a section whose file is missing or broken: the reader sees why, and turns on.
export function unreadableDocument(href: string): Document {
  return pageDocument(
    href,
    "body { display: flex; flex-direction: column; justify-content: center; height: 100vh; text-align: center; }",
    `<p>${escapeXml(UNREADABLE_SECTION_MESSAGE)}</p><p>${escapeXml(href)}</p>`,
  );
}

interface LoadableSection extends SpineItem {
  load(request?: (url: string) => Promise<unknown>): Promise<unknown>;
}

// Every section answers with a document: its own, a page for a picture, or a page saying it
// cannot be shown. A section that failed to load would leave epub.js waiting for ever.
function loadEverySection(book: Book): void {
  const bookLoad = book.load.bind(book) as (url: string) => Promise<unknown>;
  for (const section of spineItems(book) as LoadableSection[]) {
    const load = section.load.bind(section);
    const picture = isPicture(mediaTypeOf(book, section));
    const read = async (request: (url: string) => Promise<unknown>, url: string) => {
      try {
        if (picture) return pictureDocument(await pictureAddress(book, section));
        const doc = await request(url);
        if (!(doc as Document | undefined)?.documentElement) throw new Error("not a document");
        return doc;
      } catch (e) {
        console.warn("[epub] 章节无法读取，以说明页代替:", section.href, e);
        return unreadableDocument(section.href);
      }
    };
    section.load = (request) => load((url) => read(request ?? bookLoad, url));
  }
}

export async function openReadableBook(bytes: Uint8Array): Promise<Book> {
  const book = await openBook(bytes);
  try {
    loadEverySection(book);
    const archive = book.archive as unknown as { getText(url: string): Promise<string> };
    book.spine.hooks.content.register((doc: Document, section: SectionDocument) =>
      repairUnparsedSection(doc, section, (url) => archive.getText(url)),
    );
    // After epub.js has put its own addresses for the book's files into the text (each hook
    // is given the text as it was first written; the section holds the latest).
    book.spine.hooks.serialize.register((_output: string, section: { output: string }) => {
      section.output = inertSectionHtml(section.output);
    });
    const zip = (book.archive as unknown as { zip?: JSZip } | undefined)?.zip;
    if (zip && (await isEncryptedBook(zip))) throw new Error(ENCRYPTED_BOOK_MESSAGE);
  } catch (e) {
    book.destroy();
    throw e;
  }
  return book;
}

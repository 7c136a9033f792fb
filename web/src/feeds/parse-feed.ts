// parseFeed: the feed library reads RSS, Atom, RDF or JSON Feed, and every entry is brought
// to one item shape with an identity that stays the same from one fetch to the next.
import { decodeHTML } from "entities";
import { parseFeed as parseAnyFeed } from "feedsmith";
import { sanitizeHtml } from "@/import/article/sanitize";
import { firstUnits } from "@/lib/utf16";
import { parseFeedDate } from "./feed-dates";
import type { NormalisedItem, ParsedFeed } from "./types";

const SUMMARY_LENGTH = 300;

// What each format gives for one entry, before normalisation. Titles are plain text here.
interface RawItem {
  guid?: string;
  title?: string;
  link?: string;
  summary?: string;
  content?: string;
  published?: string;
  // The entry's xml:base.
  base?: string;
}

interface RawFeed {
  title?: string;
  siteUrl?: string;
  base?: string;
  items: RawItem[];
}

interface TextConstruct {
  value?: string;
  type?: string;
}

interface AtomLink {
  href?: string;
  rel?: string;
}

// The first link with an address whose rel is absent or "alternate", else the first link
// with an address.
function chosenAtomLink(links: AtomLink[] | undefined): string | undefined {
  const withHref = (links ?? []).filter((l) => l.href);
  return (withHref.find((l) => !l.rel || l.rel === "alternate") ?? withHref[0])?.href;
}

// An Atom text construct whose type is a media type other than text or XML holds base64.
function isBase64(type: string | undefined): boolean {
  const t = (type ?? "").trim().toLowerCase();
  return t.includes("/") && !t.startsWith("text/") && !/[/+]xml$/.test(t);
}

// The text of base64 content, or undefined when it is no UTF-8 text (an image, say).
function fromBase64(value: string): string | undefined {
  try {
    const bytes = Uint8Array.from(atob(value.replace(/\s+/g, "")), (c) => c.charCodeAt(0));
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return undefined;
  }
}

// An Atom text construct as markup (content, summary): base64 decoded.
function atomMarkup(construct: TextConstruct | undefined): string | undefined {
  const value = construct?.value;
  if (value === undefined) return undefined;
  return isBase64(construct?.type) ? fromBase64(value) : value;
}

// An Atom text construct as plain text (a title): HTML and XHTML read as their text, base64
// decoded.
function atomText(construct: TextConstruct | undefined): string | undefined {
  const value = atomMarkup(construct);
  if (value === undefined) return undefined;
  const type = (construct?.type ?? "").trim().toLowerCase();
  return type === "html" || type === "xhtml" || type === "text/html" ? visibleText(value) : value;
}

function rawFeed(text: string): RawFeed {
  const parsed = parseAnyFeed(text);
  switch (parsed.format) {
    case "json": {
      const f = parsed.feed;
      return {
        title: f.title,
        siteUrl: f.home_page_url,
        items: (f.items ?? []).map((i) => ({
          guid: i.id === undefined ? undefined : String(i.id),
          title: i.title,
          link: i.url ?? i.external_url,
          summary: i.summary ?? i.content_text,
          content: i.content_html,
          published: i.date_published,
        })),
      };
    }
    case "atom": {
      const f = parsed.feed;
      return {
        title: atomText(f.title),
        siteUrl: chosenAtomLink(f.links),
        base: f.xml?.base,
        items: (f.entries ?? []).map((e) => ({
          guid: e.id,
          title: atomText(e.title),
          link: chosenAtomLink(e.links),
          summary: atomMarkup(e.summary),
          content: atomMarkup(e.content),
          published: e.published ?? e.updated,
          base: e.xml?.base,
        })),
      };
    }
    case "rss":
    case "rdf": {
      const f = parsed.feed;
      return {
        title: f.title,
        siteUrl: f.link,
        base: f.xml?.base,
        items: (f.items ?? []).map((i) => ({
          guid: "guid" in i ? i.guid?.value : undefined,
          title: i.title,
          link: i.link,
          summary: i.description,
          content: i.content?.encoded,
          published: ("pubDate" in i ? i.pubDate : undefined) ?? i.dc?.dates?.[0],
          base: i.xml?.base,
        })),
      };
    }
  }
}

// djb2 over the UTF-16 code units, signed 32-bit, as 8 lower-case hex digits.
export function djb2(text: string): string {
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 33) + text.charCodeAt(i)) | 0;
  return (h >>> 0).toString(16).padStart(8, "0");
}

// The link without tracking parameters, fragment and trailing slashes, so that the same page
// shared two ways is one item.
export function canonicalLink(link: string): string {
  try {
    const url = new URL(link);
    for (const name of [...url.searchParams.keys()])
      if (name.toLowerCase().startsWith("utm_")) url.searchParams.delete(name);
    url.hash = "";
    url.pathname = url.pathname.replace(/\/+$/, "");
    return url.toString().replace(/\/$/, "");
  } catch {
    return (link.trim().split("#")[0] ?? "").replace(/\/+$/, "");
  }
}

// Elements the HTML parser gives no rule that moves, hides or re-reads the text around them
// (no tables, raw-text or head elements, no foreign content, nothing removed below): in a
// fragment of only these, the body's text is the text between the tags.
const PLAIN_TAGS = new Set(
  (
    "a abbr address article aside b bdi bdo big blockquote br center cite code dd del details " +
    "dfn div dl dt em figcaption figure footer h1 h2 h3 h4 h5 h6 header hr i img ins kbd li " +
    "main mark nav ol p q s samp section small span strike strong sub summary sup time tt u ul " +
    "var wbr"
  ).split(" "),
);

// What follows a tag's name as the HTML tokenizer reads it when written well: attributes
// each after white space, quoted or with a plain unquoted value, then the end of the tag.
const TAG_REST =
  /(?:[\t\n\f\r ]+[^\t\n\f\r "'>/=]+(?:[\t\n\f\r ]*=[\t\n\f\r ]*(?:"[^"]*"|'[^']*'|[^\t\n\f\r "'=<>`]+))?)*[\t\n\f\r ]*\/?>/y;

const isAsciiLetter = (c: number) => (c | 32) >= 97 && (c | 32) <= 122;
const isAsciiDigit = (c: number) => c >= 48 && c <= 57;

// Where the plain tag starting at `open` (its "<") ends, or -1 when no plain tag starts there.
function plainTagEnd(html: string, open: number): number {
  let i = open + 1;
  if (html.charCodeAt(i) === 47 /* "/" */) i++;
  const name = i;
  if (!isAsciiLetter(html.charCodeAt(i))) return -1;
  while (isAsciiLetter(html.charCodeAt(i)) || isAsciiDigit(html.charCodeAt(i))) i++;
  if (!PLAIN_TAGS.has(html.slice(name, i).toLowerCase())) return -1;
  if (html.charCodeAt(i) === 62 /* ">" */) return i + 1;
  TAG_REST.lastIndex = i;
  return TAG_REST.test(html) ? TAG_REST.lastIndex : -1;
}

// The text of a fragment of plain tags, character references decoded as the tokenizer does
// (each run of text on its own); null for anything else (a comment, a stray "<", another
// element, a NUL), which the DOM's parse reads instead. A document per entry, and collecting
// them, was most of the cost of a large feed's summaries, and most entries are plain markup.
// With `enough`, the text read so far is returned as soon as it says so after a run: what
// follows plain markup changes nothing of the text before it.
function plainMarkupText(html: string, enough?: (text: string) => boolean): string | null {
  if (html.includes("\0")) return null;
  let text = "";
  let last = 0;
  const run = (end: number) => {
    const part = html.slice(last, end);
    text += part.includes("&") ? decodeHTML(part) : part;
  };
  for (let open = html.indexOf("<"); open >= 0; open = html.indexOf("<", last)) {
    const end = plainTagEnd(html, open);
    if (end < 0) return null;
    run(open);
    last = end;
    if (enough?.(text)) return text;
  }
  run(html.length);
  return text;
}

// Each run of white space becomes one blank. A lone blank, most of them, is left alone:
// replacing every one of those was a fifth of a large feed's normalisation.
function collapsed(text: string): string {
  return text
    .replace(/\\[nrt]/g, " ")
    .replace(/\s{2,}|[^\S ]/g, " ")
    .trim();
}

// The text of a fragment as the DOM's parse gives it, script and style bodies left out.
function documentText(html: string): string {
  const body = new DOMParser().parseFromString(html, "text/html").body;
  if (!body) return "";
  for (const hidden of body.querySelectorAll("script, style, noscript, template")) hidden.remove();
  return body.textContent ?? "";
}

// The visible text of an HTML fragment on one line (script and style bodies are not text).
export function visibleText(html: string | undefined): string {
  if (!html) return "";
  return collapsed(plainMarkupText(html) ?? documentText(html));
}

// Collapsing a beginning of the text gives the whole text's beginning but for its last unit
// (a run of white space or a "\n" may go on past it): one unit past the cut is enough.
const SUMMARY_READ = SUMMARY_LENGTH + 1;

// The visible text of a fragment as far as its summary needs: all of it, or, for plain
// markup, a beginning longer than the summary. Reading a long body whole only to cut it was
// most of a large feed's normalising.
function summaryText(html: string | undefined): string {
  if (!html) return "";
  let check = SUMMARY_READ;
  const read = plainMarkupText(html, (text) => {
    if (text.length < check) return false;
    check = text.length * 2;
    return collapsed(text).length > SUMMARY_READ;
  });
  return collapsed(read ?? documentText(html));
}

function summaryOf(item: RawItem): string | null {
  const text = summaryText(item.summary) || summaryText(item.content);
  if (!text) return null;
  return text.length > SUMMARY_LENGTH ? firstUnits(text, SUMMARY_LENGTH) + "…" : text;
}

// Titles are plain text, but feeds often carry them escaped twice or inside CDATA with
// entities left in; those are decoded here.
function plainTitle(text: string | undefined): string {
  return decodeHTML((text ?? "").trim()).trim();
}

// An xml:base, read against the base around it (the outermost against the document's own
// address).
function baseOf(xmlBase: string | undefined, outer: string | undefined): string | undefined {
  if (!xmlBase?.trim()) return outer;
  try {
    return new URL(xmlBase.trim(), outer).href;
  } catch {
    return outer;
  }
}

// A relative link is read against the base of where it stands, when one is known.
function resolvedLink(link: string | undefined, base: string | undefined): string | null {
  const trimmed = (link ?? "").trim();
  if (!trimmed) return null;
  if (!base) return trimmed;
  try {
    return new URL(trimmed, base).href;
  } catch {
    return trimmed;
  }
}

function normalise(item: RawItem, feedBase: string | undefined): NormalisedItem {
  const link = resolvedLink(item.link, baseOf(item.base, feedBase));
  const title = plainTitle(item.title);
  const sourceGuid = (item.guid ?? "").trim();
  let guid: string;
  if (sourceGuid) guid = sourceGuid;
  else if (link) guid = "link:" + djb2(canonicalLink(link));
  else guid = "title:" + djb2(title);
  return {
    guid,
    title: title || "（无标题）",
    link,
    summary: summaryOf(item),
    contentHtml: item.content?.trim() ? sanitizeHtml(item.content) : null,
    publishedAt: parseFeedDate(item.published),
  };
}

// Before the first element: an internal DTD that declares entities is refused rather than
// expanded or kept as literal references (the "billion laughs" document and its kin).
function declaresEntities(text: string): boolean {
  const root = text.search(/<[A-Za-z_]/);
  return /<!ENTITY/i.test(root < 0 ? text : text.slice(0, root));
}

// `baseUrl`: the document's own address (where it was fetched from, or its Content-Location),
// against which relative links and xml:base resolve.
// Throws the feed library's error ("Unrecognized feed format", "Invalid feed format") on text
// it cannot read.
export function parseFeed(text: string, baseUrl?: string): ParsedFeed {
  if (declaresEntities(text))
    throw new Error("Invalid feed format: entity declarations are not allowed");
  const raw = rawFeed(text);
  const base = baseOf(raw.base, baseUrl);
  return {
    title: plainTitle(raw.title) || "未命名订阅源",
    siteUrl: resolvedLink(raw.siteUrl, base),
    items: raw.items.map((item) => normalise(item, base)),
  };
}

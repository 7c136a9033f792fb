// Wiki links of a Markdown body made into ordinary Markdown links the renderer can draw:
// "wiki:" for a page or book that exists, "wiki-dangling:" for a name nothing answers to.
// Block references become numbered citations, counted through the body.
import { TRAILING_BLOCK_ID } from "../page-markdown/block-id";
import {
  findPageByRel,
  resolveLinkTarget,
  type NamedPage,
  type PageNameMap,
} from "../index/page-names";
import type { PageType } from "../page/page-type";
import { bookIdOfTarget, linkTargetName } from "../page/wiki-links";

const FENCE = /^[ \t]*(`{3,}|~{3,})/;
const WIKI_LINK = /\[\[([^[\]\n]+)\]\]/g;
const CODE_SPAN = /(`+)[^`\n]*?\1/g;
const BLOCK_REF = /#\^([a-z0-9]{4,12})$/;

type Names = PageNameMap<NamedPage>;

// A Markdown link destination that survives any text inside it.
const destination = (href: string) => `<${href.replace(/[<>\\]/g, (c) => encodeURIComponent(c))}>`;
// The label's text as Markdown would show it, not as more syntax.
const escapeLabel = (label: string) => label.replace(/([\\[\]*_~`<>&|$:!])/g, "\\$1");

function hrefOf(target: string, names: Names, fromType: PageType | null, blockId: string | null) {
  const book = bookIdOfTarget(target);
  if (book !== null) return `wiki:${encodeURIComponent(`book:${book}`)}`;
  const anchor = blockId === null ? "" : `#^${blockId}`;
  const page = resolveLinkTarget(names, target, fromType);
  if (page) return `wiki:${encodeURIComponent(page.rel)}${anchor}`;
  return `wiki-dangling:${encodeURIComponent(linkTargetName(target))}${anchor}`;
}

function rewriteLine(line: string, names: Names, fromType: PageType | null, count: { n: number }) {
  const m = TRAILING_BLOCK_ID.exec(line);
  const text = m ? line.slice(0, m.index) : line;
  // Code spans stay as written: the links are replaced only between them.
  let out = "";
  let last = 0;
  const replace = (part: string) =>
    part.replace(WIKI_LINK, (_all, inner: string) => {
      const bar = inner.indexOf("|");
      const rawTarget = (bar < 0 ? inner : inner.slice(0, bar)).trim();
      const label = bar < 0 ? inner.trim() : inner.slice(bar + 1).trim() || inner.trim();
      const ref = BLOCK_REF.exec(rawTarget);
      const target = ref ? rawTarget.slice(0, ref.index) : rawTarget;
      const href = hrefOf(target, names, fromType, ref ? ref[1]! : null);
      if (ref) return `[${++count.n}](${destination(href)})`;
      return `[${escapeLabel(label)}](${destination(href)})`;
    });
  for (const span of text.matchAll(CODE_SPAN)) {
    out += replace(text.slice(last, span.index)) + span[0];
    last = span.index + span[0].length;
  }
  return out + replace(text.slice(last));
}

export function rewriteWikiLinks(body: string, names: Names, fromType: PageType | null): string {
  const count = { n: 0 };
  let fence: { char: string; length: number } | null = null;
  return body
    .split("\n")
    .map((line) => {
      const run = FENCE.exec(line)?.[1];
      if (fence) {
        if (run && run[0] === fence.char && run.length >= fence.length) {
          if (line.trim() === run) fence = null;
        }
        return line;
      }
      if (run) {
        fence = { char: run[0]!, length: run.length };
        return line;
      }
      return rewriteLine(line, names, fromType, count);
    })
    .join("\n");
}

export type BodyLink =
  | { kind: "book"; bookId: string }
  | { kind: "page"; rel: string; blockId: string | null }
  | { kind: "dangling"; name: string; blockId: string | null }
  | { kind: "external" };

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// The target and the block id of a link's fragment ("#^id"; the renderer may have
// percent-encoded the caret, while a "#" of the target itself is always encoded).
function withBlock(text: string): [string, string | null] {
  const at = text.indexOf("#");
  if (at < 0) return [text, null];
  const fragment = decode(text.slice(at + 1));
  return [
    text.slice(0, at),
    fragment.startsWith("^") && fragment.length > 1 ? fragment.slice(1) : null,
  ];
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

// What a link of the rendered body points at.
export function classifyHref(
  href: string | undefined,
  names: Names,
  fromType: PageType | null,
): BodyLink {
  const h = href ?? "";
  if (h.startsWith("wiki:")) {
    const [target, blockId] = withBlock(h.slice(5));
    const rel = decode(target);
    if (rel.startsWith("book:") && rel.length > 5) return { kind: "book", bookId: rel.slice(5) };
    return { kind: "page", rel, blockId };
  }
  if (h.startsWith("wiki-dangling:")) {
    const [target, blockId] = withBlock(h.slice(14));
    return { kind: "dangling", name: decode(target), blockId };
  }
  if (h === "" || h.startsWith("#") || h.startsWith("/") || SCHEME.test(h)) {
    return { kind: "external" };
  }
  const path = decode(h.split("#")[0]!);
  if (!/\.md$/i.test(path)) return { kind: "external" };
  const page = findPageByRel(names, path) ?? resolveLinkTarget(names, path, fromType);
  if (page) return { kind: "page", rel: page.rel, blockId: null };
  return { kind: "dangling", name: linkTargetName(path), blockId: null };
}

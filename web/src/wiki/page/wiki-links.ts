// Link targets: a page name («为什么», «为什么.md»), a path of at least two segments
// («questions/为什么»), or a library book («book:<id>»), written in wiki links or as the path
// of a Markdown link to a ".md" file.
import type { DocNode } from "../page-markdown/document";
import { parseWikiLink } from "../page-markdown/wiki-link-syntax";

export { parseWikiLink, type WikiLinkParts } from "../page-markdown/wiki-link-syntax";

// Without a "%" there is nothing to decode.
function decoded(text: string): string {
  if (!text.includes("%")) return text;
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// The target without brackets, alias and anchor, percent-decoded.
function cleanTarget(target: string): string {
  let t = target.trim();
  if (t.startsWith("[[")) t = t.slice(2);
  if (t.endsWith("]]")) t = t.slice(0, -2);
  const bar = t.indexOf("|");
  if (bar >= 0) t = t.slice(0, bar);
  const hash = t.indexOf("#");
  if (hash >= 0) t = t.slice(0, hash);
  return decoded(t.trim());
}

const nameOf = (clean: string) =>
  clean
    .slice(clean.lastIndexOf("/") + 1)
    .replace(/\.md$/i, "")
    .trim();

function pathOf(path: string): string | null {
  if (!path.includes("/") || path.startsWith("/") || path.includes("\\")) return null;
  const segments = path.split("/");
  if (segments.some((s) => s === "" || s === "." || s === "..")) return null;
  return path;
}

export function linkTargetName(target: string): string {
  return nameOf(cleanTarget(target));
}

// The target as a relative path, or null when it is a bare name or not a sound path.
export function linkTargetPath(target: string): string | null {
  return pathOf(cleanTarget(target));
}

export function bookIdOfTarget(target: string): string | null {
  return target.startsWith("book:") && target.length > 5 ? target.slice(5) : null;
}

export function bookIdsOfTargets(targets: string[]): string[] {
  const ids = targets.map(bookIdOfTarget).filter((id): id is string => id !== null);
  return [...new Set(ids)];
}

const FENCE = /^[ \t]*(`{3,}|~{3,})/;
const CODE_SPAN = /`+[^`\n]+`+/g;
const LINK = /\[\[([^[\]\n]+)\]\]|\[[^\]\n]*\]\(([^\s)]*)(?:[ \t]+"[^"\n]*")?\)/g;
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

// The text with fenced code blocks (fence lines included) emptied and code spans removed.
// Without a fence, the spans go in one pass: none of them spans a line.
function withoutCode(body: string): string {
  if (!body.includes("```") && !body.includes("~~~")) return body.replace(CODE_SPAN, "");
  let fence: string | null = null;
  return body
    .split("\n")
    .map((line) => {
      const run = FENCE.exec(line)?.[1];
      if (fence === null) {
        if (run === undefined) return line.replace(CODE_SPAN, "");
        fence = run;
        return "";
      }
      if (run && run[0] === fence[0] && run.length >= fence.length) fence = null;
      return "";
    })
    .join("\n");
}

function targetOf(inner: string): string {
  const clean = cleanTarget(inner);
  return pathOf(clean) ?? nameOf(clean);
}

// Every distinct link target of a Markdown body, in order of appearance.
export function extractLinkNames(body: string): string[] {
  const found = new Set<string>();
  for (const m of withoutCode(body).matchAll(LINK)) {
    let target: string | null = null;
    if (m[1] !== undefined) target = targetOf(m[1]);
    else {
      // The other alternative matched, and its group always takes part.
      const path = m[2]!;
      if (path === "" || path.startsWith("#") || path.startsWith("/") || SCHEME.test(path))
        continue;
      const file = path.split("#")[0]!;
      if (/\.md$/i.test(file)) target = targetOf(file);
    }
    if (target) found.add(target);
  }
  return [...found];
}

// Target -> book id for the wiki links of a document that were made for a book (first per
// target).
export function referenceBooksOf(doc: DocNode): Record<string, string> {
  const books: Record<string, string> = {};
  const visit = (node: DocNode) => {
    if (node.type === "wikiLink") {
      const target = node.attrs?.target;
      const bookId = node.attrs?.bookId;
      if (
        typeof target === "string" &&
        target !== "" &&
        typeof bookId === "string" &&
        bookId !== ""
      )
        if (!Object.hasOwn(books, target)) books[target] = bookId;
    }
    node.content?.forEach(visit);
  };
  visit(doc);
  return books;
}

// A wiki link as it reads in running text: its alias, or its target without the anchor.
export function wikiLinkLabel(raw: string): string {
  const { target, alias } = parseWikiLink(raw);
  return alias ?? target.split("#")[0]!;
}

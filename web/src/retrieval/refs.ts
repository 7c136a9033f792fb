// References between the retrieval functions: "book:" + book id, "chapter:" + book id +
// ":" + chapter href, and the kinds that never select books here.

export type RefKind = "book" | "chapter" | "message" | "selection" | "topic";

export interface ParsedRef {
  kind: RefKind;
  id: string;
  // The chapter href of a "chapter" reference.
  extra?: string;
}

const KINDS = new Set<string>(["book", "chapter", "message", "selection", "topic"]);

export function parseRef(text: unknown): ParsedRef | null {
  if (typeof text !== "string") return null;
  const colon = text.indexOf(":");
  if (colon <= 0) return null;
  const kind = text.slice(0, colon);
  const rest = text.slice(colon + 1);
  if (!KINDS.has(kind) || rest === "") return null;
  if (kind !== "chapter") return { kind: kind as RefKind, id: rest };
  const split = rest.indexOf(":");
  if (split <= 0 || rest.endsWith(":")) return null;
  return { kind: "chapter", id: rest.slice(0, split), extra: rest.slice(split + 1) };
}

export const bookRef = (bookId: string) => `book:${bookId}`;
export const chapterRef = (bookId: string, href: string) => `chapter:${bookId}:${href}`;
export const resultRef = (bookId: string, chunkId: string) => `res:book:${bookId}:${chunkId}`;

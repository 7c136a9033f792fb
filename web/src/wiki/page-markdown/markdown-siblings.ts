// Joining sibling blocks: blocks still in their place among what was read keep the white
// space that stood between them; others are joined as new text is.
import type { Kept } from "./kept-sources";
import { lexPageMarkdown } from "./markdown-lexer";

// Where sibling blocks stand: on the page, in a list, a list item, a quote or a container.
export type SiblingKind = "page" | "list" | "item" | "quote" | "container";

// Sibling blocks as the join sees them.
export interface Siblings {
  count: number;
  type(i: number): string;
  kept(i: number): Kept | undefined;
  // The block written from its node; avoid: what it must not start with (a list marker, or
  // " " for indentation).
  write(i: number, avoid?: string): string;
  // The text read for a block nobody changed, as it stands here (null: write it instead).
  asRead?(i: number, text: string): string | null;
  // What joins two blocks that did not stand side by side when read.
  gap?: string;
}

const listFamily = (type: string) =>
  type === "orderedList"
    ? "ordered"
    : type === "bulletList" || type === "taskList"
      ? "bullet"
      : null;

// The marker character of a written list: its bullet, or the delimiter after its number.
function markerOf(text: string, family: "ordered" | "bullet"): string {
  const m = family === "bullet" ? /^[ \t]*([-*+])/.exec(text) : /^[ \t]*[0-9]+([.)])/.exec(text);
  return m?.[1] ?? "";
}

// Whether an indented block after a list, as they stood when read, is still apart from it.
const readApart = (list: string, gap: string, next: string) =>
  lexPageMarkdown(list + gap + next).filter((token) => token.type !== "space").length === 2;

function defaultGap(siblings: Siblings, kind: SiblingKind, previous: string, next: string): string {
  if (siblings.gap !== undefined) return siblings.gap;
  if (kind !== "item") return "\n\n";
  // In an item a paragraph needs a blank line before it, and so does a rule right under a
  // paragraph line, which would turn that line into a heading.
  return next === "paragraph" || (next === "horizontalRule" && previous === "paragraph")
    ? "\n\n"
    : "\n";
}

// Sibling blocks joined: blocks still in their place among what was read keep the white
// space that stood between them; others are joined as new text is. Where two blocks did
// not stand side by side when read, neither may change how the other reads: a fence left
// open takes in what follows it, a list takes in the next list with its marker and any
// indented text after it.
export function joinSiblings(
  siblings: Siblings,
  holder: Kept | undefined,
  kind: SiblingKind,
): string {
  const gaps = holder?.source.gaps;
  const original = holder?.original;
  const inPlace = (kept: Kept | undefined): kept is Kept =>
    !!gaps && !!kept && original !== undefined && kept.parent === original;
  let out = "";
  let previous = -1;
  let previousText = "";
  for (let i = 0; i < siblings.count; i++) {
    const kept = siblings.kept(i);
    const before = previous >= 0 ? siblings.kept(previous) : undefined;
    const besideAsRead =
      previous >= 0 && inPlace(kept) && inPlace(before) && kept.index === before.index + 1;
    const readable = kept?.exact && !(kept.source.open && i < siblings.count - 1);
    const asRead = !readable
      ? null
      : siblings.asRead
        ? siblings.asRead(i, kept.source.text)
        : kept.source.text;
    let text = asRead ?? siblings.write(i);
    const gap =
      previous < 0
        ? inPlace(kept) && kept.index === 0
          ? (gaps![0] ?? "")
          : ""
        : besideAsRead
          ? (gaps![kept.index] ?? "")
          : defaultGap(siblings, kind, siblings.type(previous), siblings.type(i));
    if (previous >= 0 && !(besideAsRead && kept?.exact && before?.exact)) {
      const family = listFamily(siblings.type(previous));
      if (family) {
        const marker = markerOf(previousText, family);
        if (listFamily(siblings.type(i)) === family && markerOf(text, family) === marker)
          text = siblings.write(i, marker);
        else if (/^[ \t]/.test(text) && !(besideAsRead && readApart(previousText, gap, text)))
          text = siblings.write(i, " ");
      }
    }
    out += gap + text;
    previous = i;
    previousText = text;
  }
  const last = previous >= 0 ? siblings.kept(previous) : undefined;
  if (kind === "container" && inPlace(last) && last.index === original!.childCount - 1)
    out += gaps!.at(-1) ?? "";
  return out;
}

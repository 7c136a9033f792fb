// Writing lists: each item's marker in its list's forms (bullet, delimiter, numbering and
// the blanks after the marker, as read), the item's first block after it, and every further
// block on its own lines, indented to the marker's width. Items nobody changed are written as
// they were read, with only their marker renumbered where it must be.
import type { DocNode } from "./document";
import type { WriteContext } from "./markdown-serialize";
import { joinSiblings } from "./markdown-siblings";

const isEmptyParagraph = (node: DocNode | undefined) =>
  node?.type === "paragraph" && !node.content?.length;

function indented(text: string, indent: string, fromLine: number): string {
  return text
    .split("\n")
    .map((line, i) => (i < fromLine || line === "" ? line : indent + line))
    .join("\n");
}

// marker: the item's marker with the blanks after it; a task item's box follows it.
export function writeListItem(item: DocNode, marker: string, context: WriteContext): string {
  let indent = " ".repeat(marker.length);
  if (item.type === "taskItem") {
    // The box opens the item's text: what follows is indented to the bullet's width.
    const style = context.kept(item)?.source.style;
    const bullet = marker.trimEnd();
    marker = `${bullet} [${item.attrs?.checked ? (style?.checked ?? "x") : " "}] `;
    indent = " ".repeat(bullet.length + 1);
  }
  const children = [...(item.content ?? [])];
  if (children.length === 0) return marker;
  // An item read as opening with another block (a code block, a quote, a list) got an empty
  // paragraph in front of it; that block goes back onto the marker line.
  if (isEmptyParagraph(children[0]) && children.length > 1 && children[1]?.type !== "paragraph")
    children.shift();
  return marker + indented(context.blocks(children, "item", item), indent, 1);
}

const ROMAN: [number, string][] = [
  [1000, "m"],
  [900, "cm"],
  [500, "d"],
  [400, "cd"],
  [100, "c"],
  [90, "xc"],
  [50, "l"],
  [40, "xl"],
  [10, "x"],
  [9, "ix"],
  [5, "v"],
  [4, "iv"],
  [1, "i"],
];

function roman(n: number): string {
  let out = "";
  for (const [value, letters] of ROMAN) {
    while (n >= value) {
      out += letters;
      n -= value;
    }
  }
  return out;
}

function letters(n: number): string {
  let out = "";
  while (n > 0) {
    n--;
    out = String.fromCharCode(97 + (n % 26)) + out;
    n = Math.floor(n / 26);
  }
  return out;
}

// The item number in the list's numbering style: "a" and "A" letters, "i" and "I" Roman
// numerals, anything else decimal.
function numbered(n: number, type: unknown): string {
  if (n >= 1) {
    if (type === "a") return letters(n);
    if (type === "A") return letters(n).toUpperCase();
    if (type === "i") return roman(n);
    if (type === "I") return roman(n).toUpperCase();
  }
  return String(n);
}

// An item's marker where it stood as read: the blanks before and after it, or one space.
function placed(item: DocNode, marker: string, context: WriteContext): string {
  const style = context.kept(item)?.source.style;
  const after = style?.marker ? /[ \t]*$/.exec(style.marker)![0] || " " : " ";
  return (style?.lead ?? "") + marker + after;
}

// An item as read under a new marker: its own when that is the one, the same marker
// relabelled when it is as wide (the item's lines keep their indentation), otherwise none.
function relabelled(text: string, marker: string): string | null {
  const m = /^([ \t]*)([-*+]|[0-9]{1,9}[.)])/.exec(text);
  const [whole = "", lead = "", own = ""] = m ?? [];
  if (!m || own.length !== marker.length) return null;
  return own === marker ? text : lead + marker + text.slice(whole.length);
}

function writeItems(list: DocNode, context: WriteContext, markerAt: (i: number) => string): string {
  const items = list.content ?? [];
  const kept = context.kept(list);
  // The join asks only for places under count.
  return joinSiblings(
    {
      count: items.length,
      type: (i) => items[i]!.type,
      kept: (i) => context.kept(items[i]!),
      write: (i) => {
        const item = items[i]!;
        const marker = placed(item, markerAt(i), context);
        const written = writeListItem(item, marker, context);
        return context.asEdited(item, written, (read) => writeListItem(read, marker, context));
      },
      asRead: (i, text) => relabelled(text, markerAt(i)),
      gap: kept?.source.style.itemGap ?? "\n",
    },
    kept,
    "list",
  );
}

const BULLETS = ["-", "*", "+"];

// A bullet list in its bullet, or another where the list before it has that one.
export function writeBulletList(list: DocNode, context: WriteContext, avoid?: string): string {
  const own = context.kept(list)?.source.style.bullet ?? "-";
  const bullet = own !== avoid ? own : BULLETS.find((b) => b !== avoid)!;
  return writeItems(list, context, () => bullet);
}

export function writeOrderedList(list: DocNode, context: WriteContext, avoid?: string): string {
  const style = context.kept(list)?.source.style ?? {};
  const own = style.delimiter ?? ".";
  const delimiter = own !== avoid ? own : own === "." ? ")" : ".";
  const start = Number(list.attrs?.start ?? 1);
  const first = Number.isFinite(start) ? Math.trunc(start) : 1;
  return writeItems(list, context, (i) => {
    const number = numbered(style.sameNumber ? first : first + i, list.attrs?.type);
    return (style.numberWidth ? number.padStart(style.numberWidth, "0") : number) + delimiter;
  });
}

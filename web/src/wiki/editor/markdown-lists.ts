// Writing list items: the marker, the item's first block after it, and every further block
// on its own lines, indented to the marker's width.
import type { DocNode } from "./document";
import type { WriteContext } from "./markdown-serialize";

const isEmptyParagraph = (node: DocNode | undefined) =>
  node?.type === "paragraph" && !node.content?.length;

function indented(text: string, indent: string, fromLine: number): string {
  return text
    .split("\n")
    .map((line, i) => (i < fromLine || line === "" ? line : indent + line))
    .join("\n");
}

export function writeListItem(item: DocNode, marker: string, context: WriteContext): string {
  let indent = " ".repeat(marker.length);
  if (item.type === "taskItem") {
    marker = `- [${item.attrs?.checked ? "x" : " "}] `;
    indent = "  ";
  }
  const children = [...(item.content ?? [])];
  if (children.length === 0) return marker;
  // An item read as opening with another block (a code block, a quote, a list) got an empty
  // paragraph in front of it; that block goes back onto the marker line.
  if (isEmptyParagraph(children[0]) && children.length > 1 && children[1].type !== "paragraph")
    children.shift();
  let out = marker + indented(context.block(children[0]), indent, 1);
  for (let i = 1; i < children.length; i++) {
    const child = children[i];
    const previous = children[i - 1];
    // A rule right under a paragraph line would turn that line into a heading.
    const blankLine =
      child.type === "paragraph" ||
      (child.type === "horizontalRule" && previous.type === "paragraph");
    out += (blankLine ? "\n\n" : "\n") + indented(context.block(child, previous), indent, 0);
  }
  return out;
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

export function writeOrderedList(list: DocNode, context: WriteContext): string {
  const start = Number(list.attrs?.start ?? 1);
  const first = Number.isFinite(start) ? Math.trunc(start) : 1;
  return (list.content ?? [])
    .map((item, i) => writeListItem(item, `${numbered(first + i, list.attrs?.type)}. `, context))
    .join("\n");
}

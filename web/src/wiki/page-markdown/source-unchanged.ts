// Whether a block still says what a source says: that source read gives the same node,
// attribute defaults and kept sources aside.
import type { DocMark, DocNode } from "./document";
import { parsePageMarkdown } from "./markdown-parse";
import { editorSchema } from "./schema";

// The sources kept for writing back are not part of what a node says.
const KEPT_SOURCES: Record<string, string> = { wikiContainer: "raw", table: "wikiRaw" };

function meaningfulAttrs(
  attrs: Record<string, unknown> | undefined,
  specs: Record<string, { default?: unknown }> | undefined,
  skip?: string,
): string {
  const kept = Object.entries(attrs ?? {})
    .filter(
      ([key, value]) =>
        key !== skip && JSON.stringify(value) !== JSON.stringify(specs?.[key]?.default),
    )
    .sort(([a], [b]) => (a < b ? -1 : 1));
  return JSON.stringify(kept);
}

function canonical(node: DocNode): string {
  const schema = editorSchema();
  const type = schema.nodes[node.type];
  const marks = (node.marks ?? []).map(
    (mark: DocMark) => mark.type + meaningfulAttrs(mark.attrs, schema.marks[mark.type]?.spec.attrs),
  );
  const attrs = meaningfulAttrs(node.attrs, type?.spec.attrs, KEPT_SOURCES[node.type]);
  const content = (node.content ?? []).map(canonical).join(",");
  return `${node.type}${attrs}[${marks.join(",")}]${JSON.stringify(node.text ?? "")}(${content})`;
}

const isItem = (node: DocNode) => node.type === "listItem" || node.type === "taskItem";

// A list item is read as the one item of a list.
export function readsAsSource(source: string, node: DocNode): boolean {
  const blocks = parsePageMarkdown(source).content ?? [];
  const [block] = blocks;
  if (!block || blocks.length !== 1) return false;
  const items = block.content ?? [];
  const read = isItem(node) ? (items.length === 1 ? items[0]! : null) : block;
  return read !== null && canonical(read) === canonical(node);
}

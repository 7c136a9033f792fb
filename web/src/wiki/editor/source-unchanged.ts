// Whether a table or container still says what the source it was read from says: that
// source read again gives the same node, attribute defaults and kept sources aside.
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

export function readsAsSource(source: string, node: DocNode): boolean {
  const blocks = parsePageMarkdown(source).content ?? [];
  return blocks.length === 1 && canonical(blocks[0]) === canonical(node);
}

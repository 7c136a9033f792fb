// Syntax tree steps of the read-only body: raw HTML becomes the text it was written as,
// the page's containers become blocks of their kind, and inline or leaf directives (which
// pages do not use) go back to their source text.
import type { Root, RootContent, Text } from "mdast";
import type { Plugin } from "unified";
import { SKIP, visit } from "unist-util-visit";

export const CONTAINER_KINDS = new Set(["grid", "card", "note", "excerpt"]);

export function gridColumns(cols: unknown): number {
  const n =
    typeof cols === "string" && /^\s*-?\d+\s*$/.test(cols) ? Number.parseInt(cols, 10) : NaN;
  return Number.isNaN(n) ? 2 : Math.min(4, Math.max(1, n));
}

interface Positioned {
  position?: { start: { offset?: number }; end: { offset?: number } };
}

function sourceOf(node: Positioned, source: string): string {
  const start = node.position?.start.offset;
  const end = node.position?.end.offset;
  return start === undefined || end === undefined ? "" : source.slice(start, end);
}

export const remarkPageBlocks: Plugin<[], Root> = () => (tree, file) => {
  const source = String(file.value);
  visit(tree, (node, index, parent) => {
    if (node.type === "html") {
      if (parent && index !== undefined) {
        const text: Text = { type: "text", value: node.value };
        // A block of raw HTML still stands as a paragraph of its own.
        const replacement: RootContent =
          parent.type === "root" || parent.type === "blockquote" || parent.type === "listItem"
            ? { type: "paragraph", children: [text] }
            : text;
        parent.children.splice(index, 1, replacement as never);
      }
      return SKIP;
    }
    if (node.type === "textDirective" || node.type === "leafDirective") {
      if (parent && index !== undefined) {
        const text: Text = { type: "text", value: sourceOf(node, source) };
        const replacement: RootContent =
          node.type === "leafDirective" ? { type: "paragraph", children: [text] } : text;
        parent.children.splice(index, 1, replacement as never);
      }
      return SKIP;
    }
    if (node.type === "containerDirective") {
      const kind = CONTAINER_KINDS.has(node.name) ? node.name : null;
      const data = (node.data ??= {});
      data.hName = "div";
      data.hProperties = kind
        ? {
            className: ["wiki-container", "my-3"],
            dataKind: kind,
            ...(kind === "grid" ? { dataCols: String(gridColumns(node.attributes?.cols)) } : {}),
          }
        : { className: ["my-3"] };
      // The container's own label line is not content.
      if (node.children[0]?.data && "directiveLabel" in node.children[0].data) {
        node.children.shift();
      }
      const body = { type: "containerBody", children: node.children } as unknown as RootContent;
      (body as { data?: unknown }).data = {
        hName: "div",
        hProperties: { className: ["wiki-container-body"] },
      };
      node.children = [body as never];
    }
    return undefined;
  });
};

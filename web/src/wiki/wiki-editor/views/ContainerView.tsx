// A ":::" container: its children stay editable inside a box styled by its kind; an excerpt
// that names its source page and block shows where it came from.
import { NodeViewContent, NodeViewWrapper, type NodeViewProps } from "@tiptap/react";
import { parseContainerAttrs } from "../../editor/container-attrs";
import { ExcerptSourceLine } from "./ExcerptSourceLine";

// Grid columns: "1" is one column; "2" to "4" that many from the small breakpoint on; any
// other value two.
export function gridColumns(cols: string | undefined): number {
  return cols === "1" || cols === "3" || cols === "4" ? Number(cols) : 2;
}

export function ContainerView({ node }: NodeViewProps) {
  const kind = String(node.attrs.name ?? "card");
  const attrs = parseContainerAttrs(String(node.attrs.attrsRaw ?? ""));
  const source = kind === "excerpt" && attrs.src && attrs.block ? attrs : null;
  return (
    <NodeViewWrapper
      className="wiki-container my-3"
      data-kind={kind}
      data-cols={kind === "grid" ? gridColumns(attrs.cols) : undefined}
    >
      <NodeViewContent className="wiki-container-body" />
      {source && <ExcerptSourceLine src={source.src} block={source.block} />}
    </NodeViewWrapper>
  );
}

// An atom that keeps its Markdown source in `raw`: a span (inline) or div (block) marked by
// its own data attribute, whose text is that source, never markup.
import { mergeAttributes, Node, type Attribute } from "@tiptap/core";
import { rawAttribute } from "./raw-attribute";

interface SourceAtom {
  name: string;
  marker: string; // the data attribute that marks the element
  block?: boolean;
  attributes?: Record<string, Attribute>;
}

export function sourceAtom({ name, marker, block = false, attributes = {} }: SourceAtom) {
  const tag = block ? "div" : "span";
  return Node.create({
    name,
    group: block ? "block" : "inline",
    inline: !block,
    atom: true,
    selectable: true,
    draggable: block,

    addAttributes() {
      return { raw: rawAttribute(), ...attributes };
    },

    parseHTML() {
      return [{ tag: `${tag}[${marker}]` }];
    },

    renderHTML({ node, HTMLAttributes }) {
      return [tag, mergeAttributes({ [marker]: "" }, HTMLAttributes), node.attrs.raw];
    },

    renderText({ node }) {
      return node.attrs.raw;
    },
  });
}

// Formulas keep their whole source, delimiters included: «$x^2$» inline, «$$…$$» as a block.
import { mergeAttributes, Node } from "@tiptap/core";
import { rawAttribute } from "./raw-attribute";

export const MathInline = Node.create({
  name: "mathInline",
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return { raw: rawAttribute() };
  },

  parseHTML() {
    return [{ tag: "span[data-wiki-math-inline]" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return [
      "span",
      mergeAttributes({ "data-wiki-math-inline": "" }, HTMLAttributes),
      node.attrs.raw,
    ];
  },

  renderText({ node }) {
    return node.attrs.raw;
  },
});

export const MathBlock = Node.create({
  name: "mathBlock",
  group: "block",
  atom: true,
  selectable: true,
  draggable: true,

  addAttributes() {
    return { raw: rawAttribute() };
  },

  parseHTML() {
    return [{ tag: "div[data-wiki-math-block]" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return ["div", mergeAttributes({ "data-wiki-math-block": "" }, HTMLAttributes), node.attrs.raw];
  },

  renderText({ node }) {
    return node.attrs.raw;
  },
});

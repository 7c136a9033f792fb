// «[[target#^block|alias]]»: a link to a page, a block of a page, or a library book. Only
// `raw` is written back to Markdown; the other attributes are what the link means.
import { mergeAttributes, Node } from "@tiptap/core";
import { namedAttribute, rawAttribute } from "./raw-attribute";

export const WikiLink = Node.create({
  name: "wikiLink",
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return {
      raw: rawAttribute(),
      target: namedAttribute("target", ""),
      alias: namedAttribute("alias", null),
      bookId: namedAttribute("bookId", null),
      blockId: namedAttribute("blockId", null),
    };
  },

  parseHTML() {
    return [{ tag: "span[data-wiki-link]" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return ["span", mergeAttributes({ "data-wiki-link": "" }, HTMLAttributes), node.attrs.raw];
  },

  renderText({ node }) {
    return node.attrs.raw;
  },
});

// A ":::" container (grid, card, note, excerpt) holding blocks. `raw` keeps the source it
// was read from, so a container nobody edited is written back exactly as it was.
import { mergeAttributes, Node } from "@tiptap/core";
import { documentOnlyAttribute } from "./raw-attribute";

export const WikiContainer = Node.create({
  name: "wikiContainer",
  group: "block",
  content: "block+",
  defining: true,

  addAttributes() {
    return {
      name: {
        default: "card",
        parseHTML: (element) =>
          element.getAttribute("name") || element.getAttribute("data-wiki-block") || "card",
        renderHTML: (attrs) => ({ "data-wiki-block": attrs.name, name: attrs.name }),
      },
      attrsRaw: {
        default: "",
        parseHTML: (element) => element.getAttribute("attrsRaw") ?? "",
        renderHTML: (attrs) => ({ attrsRaw: attrs.attrsRaw }),
      },
      fence: {
        default: ":::",
        parseHTML: (element) => element.getAttribute("fence") || ":::",
        renderHTML: (attrs) => ({ fence: attrs.fence }),
      },
      raw: documentOnlyAttribute(null),
    };
  },

  parseHTML() {
    return [{ tag: "div[data-wiki-block]" }];
  },

  renderHTML({ HTMLAttributes }) {
    return ["div", mergeAttributes(HTMLAttributes), 0];
  },
});

// Paragraphs and headings carry their block id. HTML shows it as "data-block-id" but never
// gives it back: a pasted copy of a block must not claim the original's id.
import { Extension } from "@tiptap/core";

export const BlockIdAttribute = Extension.create({
  name: "blockIdAttribute",

  addGlobalAttributes() {
    return [
      {
        types: ["paragraph", "heading"],
        attributes: {
          blockId: {
            default: null,
            parseHTML: () => null,
            renderHTML: (attrs) => (attrs.blockId ? { "data-block-id": attrs.blockId } : {}),
          },
        },
      },
    ];
  },
});

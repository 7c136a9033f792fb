// "写点什么…" in the first paragraph while it is empty. Only the first block is looked at,
// so a long page pays nothing for it.
import { Extension } from "@tiptap/core";
import { Plugin } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

export const PLACEHOLDER_TEXT = "写点什么…";

export const FirstParagraphPlaceholder = Extension.create({
  name: "firstParagraphPlaceholder",

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        props: {
          decorations(state) {
            const first = state.doc.firstChild;
            if (
              !editor.isEditable ||
              !first ||
              first.type.name !== "paragraph" ||
              first.content.size > 0
            )
              return null;
            return DecorationSet.create(state.doc, [
              Decoration.node(0, first.nodeSize, {
                class: "is-empty",
                "data-placeholder": PLACEHOLDER_TEXT,
              }),
            ]);
          },
        },
      }),
    ];
  },
});

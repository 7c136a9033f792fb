// Markdown the editor does not model (HTML, escapes, character references, unknown
// colon-fenced blocks) is carried as raw pieces and written back byte for byte. Their HTML
// holds the source as text, never as markup: the source may come from the outside agent.
import { mergeAttributes, Node } from "@tiptap/core";
import { sourceAtom } from "./source-atom";

export const WikiRawBlock = Node.create({
  name: "wikiRawBlock",
  group: "block",
  content: "text*",
  marks: "",
  code: true,
  defining: true,
  isolating: true,
  whitespace: "pre",

  parseHTML() {
    return [{ tag: "div[data-wiki-raw-block]", preserveWhitespace: "full" }];
  },

  renderHTML({ HTMLAttributes }) {
    return ["div", mergeAttributes({ "data-wiki-raw-block": "" }, HTMLAttributes), 0];
  },
});

export const WikiRawInline = sourceAtom({ name: "wikiRawInline", marker: "data-wiki-raw-inline" });

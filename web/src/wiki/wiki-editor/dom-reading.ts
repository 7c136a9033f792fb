// How the editor reads back what the browser changed in its DOM. Text is drawn with its
// white space as it is (a soft line break shows as a line break), so it is read back as it
// is: the library's reading would turn the newlines of a paragraph the user types in into
// hard breaks. Pasted HTML is still read by the library's own rules.
import { Extension } from "@tiptap/core";
import { DOMParser, type Node as PmNode } from "@tiptap/pm/model";
import { Plugin } from "@tiptap/pm/state";

class ShownTextParser extends DOMParser {
  parse(dom: globalThis.Node, options: Parameters<DOMParser["parse"]>[1] = {}): PmNode {
    return super.parse(dom, { ...options, preserveWhitespace: "full" });
  }
}

export const ShownTextReading = Extension.create({
  name: "shownTextReading",

  addProseMirrorPlugins() {
    const { schema } = this.editor;
    const parser = new ShownTextParser(schema, DOMParser.fromSchema(schema).rules);
    return [new Plugin({ props: { domParser: parser } })];
  },
});

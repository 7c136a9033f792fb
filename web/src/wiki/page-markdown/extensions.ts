// The one ordered list of extensions that defines the editor's document: the editor, the
// Markdown converter and the topic-document check all build on it.
import type { AnyExtension } from "@tiptap/core";
import Code from "@tiptap/extension-code";
import Image from "@tiptap/extension-image";
import { ListItem, TaskItem, TaskList } from "@tiptap/extension-list";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import StarterKit from "@tiptap/starter-kit";
import { BlockIdAttribute } from "./nodes/block-id-attribute";
import { InteractiveModule } from "./nodes/interactive-module";
import { MathBlock, MathInline } from "./nodes/math";
import { documentOnlyAttribute } from "./nodes/raw-attribute";
import { WikiRawBlock, WikiRawInline } from "./nodes/raw-pieces";
import { WikiContainer } from "./nodes/wiki-container";
import { WikiLink } from "./nodes/wiki-link";

// Inline code may sit inside a link or bold text («[`name`](path)», «**`x`**»); the library's
// code mark would drop those marks, so it excludes only itself here.
const WikiCode = Code.extend({ excludes: "code" });

const WikiTable = Table.extend({
  addAttributes() {
    return { ...this.parent?.(), wikiRaw: documentOnlyAttribute(null) };
  },
});

// Images are inline, carry exactly these three attributes, and any <img> with a source is one.
const WikiImage = Image.configure({ inline: true, allowBase64: true }).extend({
  addAttributes() {
    return {
      src: { default: "", parseHTML: (element) => element.getAttribute("src") ?? "" },
      alt: { default: null, parseHTML: (element) => element.getAttribute("alt") },
      title: { default: null, parseHTML: (element) => element.getAttribute("title") },
    };
  },
});

export const editorExtensions: AnyExtension[] = [
  StarterKit.configure({
    trailingNode: false,
    listItem: false,
    code: false,
    link: { openOnClick: false, autolink: false },
  }),
  WikiCode,
  BlockIdAttribute,
  ListItem,
  TaskList,
  TaskItem.configure({ nested: true }),
  WikiTable,
  TableRow,
  TableHeader,
  TableCell,
  WikiImage,
  WikiRawBlock,
  WikiRawInline,
  WikiContainer,
  MathBlock,
  MathInline,
  WikiLink,
  InteractiveModule,
];

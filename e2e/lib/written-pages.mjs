// Pages for the knowledge base made of Markdown written by others (Debian's documentation in
// the web tests' fixtures): every kind of page in turn, each starting with a line of its own,
// "第 <i> 页。", and a link to the next page.
import { readdirSync, readFileSync } from "node:fs";

const OTHERS = new URL("../../web/test/fixtures/markdown/debian/", import.meta.url);
const FOLDERS = [
  ["concepts", "concept"],
  ["entities", "entity"],
  ["sources", "source"],
  ["questions", "question"],
];

// [{rel, text, file}] for `count` pages; `file` is the fixture the page's body comes from.
export function writtenPages(count) {
  const files = readdirSync(OTHERS).sort();
  const names = Array.from(
    { length: count },
    (_, i) => `${files[i % files.length].replace(/\.md$/, "")}-${i}`,
  );
  return names.map((name, i) => {
    const [folder, type] = FOLDERS[i % FOLDERS.length];
    const file = files[i % files.length];
    const text =
      `---\ntype: ${type}\n---\n第 ${i} 页。\n\n参见 [[${names[(i + 1) % count]}]]。\n\n` +
      readFileSync(new URL(file, OTHERS), "utf8");
    return { rel: `${folder}/${name}.md`, text, file };
  });
}

// The script part naming the editor that shows page i in the window.
export const editorOf = (i) =>
  `[...document.querySelectorAll('[data-slot="wiki-editor"] .tiptap')]
     .find((dom) => dom.getClientRects().length > 0 && dom.editor.state.doc.textContent.includes("第 ${i} 页。"))`;

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { knowledgeBase } from "../lib/wiki.mjs";
import { editorOf, writtenPages } from "../lib/written-pages.mjs";

test(
  "a hundred pages opened in a row leave the page answering, and an edit still saves",
  { timeout: 2_400_000 },
  async (t) => {
    await withApp(t, async ({ session, dirs }) => {
      const pages = writtenPages(100);
      const root = await knowledgeBase(
        session,
        dirs,
        Object.fromEntries(pages.map((p) => [p.rel, p.text])),
      );
      for (const [i, { rel }] of pages.entries()) {
        await callInPage(session, "openWikiPage", rel);
        await session.waitFor(`return !!${editorOf(i)}`, { timeoutMs: 120000 });
      }

      // Back on a page read from a file written by others: a word typed at the end of its
      // first line lands in the file, and nowhere else.
      const target = pages.findIndex((p) => p.file === "git_README.md");
      const { rel, text } = pages[target];
      assert.match(rel, /^concepts\//);
      await callInPage(session, "openWikiPage", rel);
      await session.waitFor(`return !!${editorOf(target)}`, { timeoutMs: 120000 });
      const line = `第 ${target} 页。`;
      await session.execute(
        `const editor = (${editorOf(target)}).editor;
         let end = null;
         editor.state.doc.descendants((node, pos) => {
           if (end === null && node.isText && node.text === arguments[0]) end = pos + node.nodeSize;
         });
         editor.commands.focus(end);`,
        line,
      );
      await session.pressKeys(" ", "w", "o", "r", "d");
      const expected = text.replace(line, `${line} word`);
      const file = path.join(root, rel);
      for (let i = 0; i < 600 && readFileSync(file, "utf8") !== expected; i++)
        await new Promise((r) => setTimeout(r, 100));
      assert.equal(readFileSync(file, "utf8"), expected);
      await session.waitFor(
        `return document.querySelector("[data-save-state]")?.dataset.saveState === "saved"`,
        { timeoutMs: 60000 },
      );
    });
  },
);

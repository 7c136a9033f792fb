import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { withApp } from "../lib/app.mjs";
import { click, openShelf, sql } from "../lib/ui.mjs";
import { knowledgeBase } from "../lib/wiki.mjs";

const PAGES = {
  "sources/三体笔记.md": "---\nbook_id: b1\n---\n见 [[黑暗森林]]。\n",
  "concepts/黑暗森林.md": "---\nrelations:\n  related: [三体笔记]\n---\n宇宙社会学。\n",
  "sources/旧书笔记.md": "---\nbook_id: gone\n---\n",
};

// The book space of the seeded book, which shows its first source page with the page's map.
async function openBookSpaceMap(session) {
  await openShelf(session);
  await session.waitFor(`return !!document.querySelector('button[aria-label="阅读：三体"]')`);
  await session.execute(
    `document.querySelector('button[aria-label="阅读：三体"]').focus(); return null;`,
  );
  await click(session, "button", "更多操作：三体");
  await click(session, '[role="menuitem"]', "资料空间");
  await session.waitFor(
    `return !!document.querySelector('[data-knowledge-map="embedded"] [data-map-node="page:concepts/黑暗森林.md"]')`,
    { timeoutMs: 30000 },
  );
}

const storedLayout = async (session) => {
  const rows = await sql(session, "SELECT value FROM settings WHERE key = 'wiki_graph_layout'");
  return rows.length === 0 ? null : JSON.parse(rows[0].value);
};

// The node's position as drawn: the centre of its box.
const drawnAt = (id) =>
  `const r = document.querySelector('[data-map-node=${JSON.stringify(id)}] > rect');
   return r && { x: Number(r.getAttribute("x")) + 48, y: Number(r.getAttribute("y")) + 20 };`;

test("the map shows the pages and books of a folder and keeps a dragged node after a restart", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-map-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  const concept = "page:concepts/黑暗森林.md";
  let root;
  let dragged;
  await withApp(
    t,
    async ({ session, dirs }) => {
      await sql(
        session,
        "INSERT INTO books (id, file_path, title, author, format, created_at) VALUES ('b1', '/books/b1.epub', '三体', '', 'epub', 1)",
      );
      root = await knowledgeBase(session, dirs, PAGES);
      await openBookSpaceMap(session);

      const labels = await session.execute(
        `return [...document.querySelectorAll('[data-map-node]')].map((n) => n.getAttribute("aria-label")).sort()`,
      );
      assert.deepEqual(labels, [
        "书：三体",
        "书：原书已不可用（gone），原书不可用",
        "来源：三体笔记",
        "来源：旧书笔记",
        "概念：黑暗森林",
      ]);
      assert.ok(
        await session.execute(
          `return !!document.querySelector('[data-map-node="book:gone"] [data-map-glyph="diamond"]')`,
        ),
      );

      // The first layout is stored for this root, every node placed.
      const first = await (async () => {
        for (let i = 0; i < 100; i++) {
          const layout = await storedLayout(session);
          if (layout?.[root] && Object.keys(layout[root]).length === 5) return layout[root];
          await new Promise((r) => setTimeout(r, 100));
        }
        assert.fail("the first layout was not stored");
      })();
      assert.deepEqual(await session.execute(drawnAt(concept)), first[concept]);

      // Drag the concept's glyph 80 px right and 50 px down.
      const glyph = await session.execute(
        `const r = document.querySelector('[data-map-node=${JSON.stringify(concept)}] circle:last-of-type').getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      );
      await session.mousePress([glyph.x, glyph.y], [glyph.x + 80, glyph.y + 50], 300);
      for (let i = 0; ; i++) {
        const layout = await storedLayout(session);
        dragged = layout[root][concept];
        if (dragged.x !== first[concept].x) break;
        if (i > 50) assert.fail("the drag was not stored");
        await new Promise((r) => setTimeout(r, 100));
      }
      assert.ok(
        dragged.x > first[concept].x && dragged.y > first[concept].y,
        JSON.stringify(dragged),
      );
      // The other nodes stay where they were.
      const after = (await storedLayout(session))[root];
      for (const id of Object.keys(first))
        if (id !== concept) assert.deepEqual(after[id], first[id], id);
    },
    { home },
  );

  await withApp(
    t,
    async ({ session }) => {
      await openBookSpaceMap(session);
      await session.waitFor(
        `const r = (() => { ${drawnAt(concept)} })(); return r && r.x === ${dragged.x} && r.y === ${dragged.y};`,
      );
      assert.deepEqual((await storedLayout(session))[root][concept], dragged);
    },
    { home },
  );
});

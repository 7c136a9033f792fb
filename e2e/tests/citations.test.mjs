import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, utimesSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { callInPage, withApp } from "../lib/app.mjs";
import { bodyHas, click, openShelf, sql } from "../lib/ui.mjs";
import { Keys } from "../lib/webdriver.mjs";
import { call, git, knowledgeBase, saved, waitUntil, writePages } from "../lib/wiki.mjs";

const EDITOR = `document.querySelector('main [data-slot="wiki-editor"] .tiptap, [data-slot="wiki-editor"] .tiptap[contenteditable="true"]')`;

// Opens a page in the editor with the caret at the end of its text.
async function openAtEnd(session, rel, text) {
  await call(session, "openWikiPage", rel);
  const editor = await session.waitFor(
    `const e = ${EDITOR}; return e?.innerText.includes(${JSON.stringify(text)}) ? e : null`,
    { timeoutMs: 30000 },
  );
  await session.elementClick(editor);
  await session.execute(`${EDITOR}.editor.commands.focus("end"); return null;`);
  return editor;
}

async function pasteAtEnd(session, rel, text) {
  const editor = await openAtEnd(session, rel, text);
  await session.elementSendKeys(editor, Keys.enter);
  await session.pressKeys(Keys.control, "v");
  await session.waitFor(bodyHas("已带出处"));
  await session.waitFor(saved);
}

const read = (root, rel) => readFileSync(path.join(root, rel), "utf8");

// The save label can say saved before the editor has reported its last change (it reports
// after the frame that drew it), so the file is waited for, then compared for a clear diff.
async function fileBecomes(root, rel, expected) {
  await waitUntil(() => read(root, rel) === expected, `${rel} as expected`).catch(() => {});
  assert.equal(read(root, rel), expected);
}

test('"[[" offers pages by title, and paragraphs copied from a page are pasted with citations of their blocks', async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const root = await knowledgeBase(session, dirs, {});
    writePages(root, {
      "concepts/Ab c note.md": "旧的。\n",
      "concepts/xab c.md": "新的。\n",
      "concepts/源页.md": "---\ntype: concept\n---\n第一段**重点**内容。\n\n第二段内容。\n",
      "concepts/笔记.md": "开头。\n",
    });
    utimesSync(
      path.join(root, "concepts/Ab c note.md"),
      new Date(2020, 0, 1),
      new Date(2020, 0, 1),
    );
    utimesSync(path.join(root, "concepts/xab c.md"), new Date(2025, 0, 1), new Date(2025, 0, 1));
    await call(session, "wikiLoadRoot");

    // The query may hold a space; the title that starts with it comes before the newer one.
    const notes = await openAtEnd(session, "concepts/笔记.md", "开头。");
    await session.elementSendKeys(notes, " [[ab c");
    const menu = `document.querySelector('[role="menu"][aria-label="插入引用"]')`;
    await session.waitFor(`return ${menu}?.querySelectorAll('[role="menuitem"]').length === 2`);
    assert.deepEqual(
      await session.execute(
        `return [...${menu}.querySelectorAll('[role="menuitem"]')].map((e) => e.title)`,
      ),
      ["concepts/Ab c note.md", "concepts/xab c.md"],
    );
    await session.pressKeys(Keys.enter);
    await session.waitFor(`return !${menu}`);
    await fileBecomes(root, "concepts/笔记.md", "开头。 [[concepts/Ab c note.md|Ab c note]]\n");

    // Copying both paragraphs gives each a new id, which the source page's editor saves.
    const source = await openAtEnd(session, "concepts/源页.md", "第二段内容。");
    await session.elementClick(source);
    await session.execute(`${EDITOR}.editor.commands.selectAll(); return null;`);
    await session.pressKeys(Keys.control, "c");
    const ids = await waitUntil(
      () =>
        /第一段\*\*重点\*\*内容。 \^([a-z0-9]{6})\n\n第二段内容。 \^([a-z0-9]{6})\n$/.exec(
          read(root, "concepts/源页.md"),
        ),
      "the new block ids in the source page",
    );
    await session.waitFor(saved);

    // Pasted into another page, each paragraph ends in a citation of its source block.
    await pasteAtEnd(session, "concepts/笔记.md", "Ab c note");
    await fileBecomes(
      root,
      "concepts/笔记.md",
      `开头。 [[concepts/Ab c note.md|Ab c note]]\n\n第一段**重点**内容。[[源页#^${ids[1]}]]\n\n第二段内容。[[源页#^${ids[2]}]]\n`,
    );
    // Both citations are drawn as markers of the source's blocks.
    await session.waitFor(
      `return document.querySelectorAll('[data-slot="wiki-editor"] [data-citation]').length === 2`,
    );
  });
});

test("a paragraph copied from the related-knowledge preview beside a book is written back with its id and pasted with its citation", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    await sql(
      session,
      "INSERT INTO books (id, file_path, title, author, format, source_url, created_at) VALUES ('art', '', 'Estuary', '', 'article', 'https://news.example/estuary', ?)",
      [Date.now()],
    );
    await sql(session, "INSERT INTO content_raw (book_id, raw_text) VALUES ('art', ?)", [
      "<p>The estuary carries silt to the sea.</p>",
    ]);
    await callInPage(session, "reloadBooks");
    const root = await knowledgeBase(session, dirs, {
      "sources/读书笔记.md":
        "---\nbook_id: art\n---\n河口把**泥沙**带进大海。\n\n潮水又把它带回来。\n",
      "concepts/笔记.md": "开头。\n",
    });

    await openShelf(session);
    await click(session, "button", "阅读：Estuary");
    await session.waitFor(bodyHas("The estuary carries silt"), { timeoutMs: 30000 });
    const panel = `document.querySelector('aside[aria-label="相关知识"]')`;
    await session.waitFor(`return !!${panel}`);
    if (await session.execute(`return !!${panel}.querySelector('[aria-label="展开相关知识"]')`))
      await click(session, "button", "展开相关知识");
    await session.waitFor(bodyHas("暂无直接关联的概念。"));
    await click(session, "button", "预览：读书笔记");
    const paragraph = `document.querySelector('[data-related-preview] .tiptap p')`;
    await session.waitFor(`return ${paragraph}?.textContent === "河口把泥沙带进大海。"`);

    // Selected in the read-only preview and copied: the new id goes into the page file.
    await session.execute(`const range = document.createRange();
      range.selectNodeContents(${paragraph});
      getSelection().removeAllRanges();
      getSelection().addRange(range);
      return null;`);
    // Copied once the preview's editor has taken the selection in.
    await session.waitFor(
      `return !document.querySelector('[data-related-preview] .tiptap').editor.state.selection.empty`,
    );
    await session.pressKeys(Keys.control, "c");
    const id = await waitUntil(
      () =>
        /河口把\*\*泥沙\*\*带进大海。 \^([a-z0-9]{6})\n/.exec(
          read(root, "sources/读书笔记.md"),
        )?.[1],
      "the id written back into the source page",
    );
    assert.match(read(root, "sources/读书笔记.md"), /\n潮水又把它带回来。\n$/);

    await pasteAtEnd(session, "concepts/笔记.md", "开头。");
    await fileBecomes(
      root,
      "concepts/笔记.md",
      `开头。\n\n河口把**泥沙**带进大海。[[读书笔记#^${id}]]\n`,
    );
  });
});

test("materials moved between folders of a topic are still there after a restart", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-materials-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  const TOPIC = "questions/利率与汇率.md";
  const TWIN = "questions/利率与汇率.tiptap.json";
  const row = (title) => `document.querySelector('button[aria-label="预览：${title}"]')`;
  const folderOfRow = (title) =>
    `return ${row(title)}?.closest("li[data-drop-id]")?.querySelector("[data-folder]")?.dataset.folder ?? null`;
  const centre = (session, script) =>
    session.execute(
      `const r = ${script}.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`,
    );
  let root;
  await withApp(
    t,
    async ({ session, dirs }) => {
      root = await knowledgeBase(session, dirs, {
        [TOPIC]: "---\nstatus: 未解答\nbook_ids: []\n---\n参见 [[利率]] 和 [[汇率]]。\n",
        "concepts/利率.md": "利率。\n",
        "concepts/汇率.md": "汇率。\n",
      });
      await call(session, "openWikiPage", TOPIC);
      await session.waitFor(`return !!${row("利率")} && !!${row("汇率")}`, { timeoutMs: 30000 });
      await session.waitFor(`return document.querySelector('[aria-label="2 项资料"]')`);

      for (const name of ["第一章", "第二章"]) {
        await click(session, "button", "添加到主题资料");
        await click(session, '[role="menuitem"]', "新建文件夹");
        const field = await session.waitFor(
          `return document.querySelector('input[aria-label="文件夹名称"]')`,
        );
        await session.elementSendKeys(field, name);
        await click(session, "button", "保存");
        await session.waitFor(`return !!document.querySelector('[data-folder="${name}"]')`);
      }

      // Both rows are dragged into the first folder; one then moves to the second by menu.
      for (const title of ["利率", "汇率"]) {
        const from = await centre(session, row(title));
        const to = await centre(session, `document.querySelector('[data-folder="第一章"]')`);
        await session.mousePress(from, to, 300);
        await session.waitFor(`${folderOfRow(title)} === "第一章"`);
      }
      await click(session, "button", "资料操作：利率");
      await click(session, '[role="menuitem"]', "移动到文件夹");
      await click(session, '[role="dialog"] button', "第二章");
      await session.waitFor(`${folderOfRow("利率")} === "第二章"`);
      await session.waitFor(saved);
      const { materials } = await waitUntil(() => {
        try {
          const document = JSON.parse(read(root, TWIN));
          return document.materials?.placements?.["wiki:concepts/利率.md"] ? document : null;
        } catch {
          return null;
        }
      }, "the materials in the topic document");
      const idOf = (name) => materials.folders.find((f) => f.name === name)?.id;
      assert.equal(materials.placements["wiki:concepts/利率.md"], idOf("第二章"));
      assert.equal(materials.placements["wiki:concepts/汇率.md"], idOf("第一章"));
    },
    { home },
  );

  await withApp(
    t,
    async ({ session }) => {
      await session.waitFor(`return typeof window.__vantle_e2e?.openWikiPage === "function"`, {
        timeoutMs: 30000,
      });
      await call(session, "openWikiPage", TOPIC);
      await session.waitFor(`${folderOfRow("利率")} === "第二章"`, { timeoutMs: 30000 });
      assert.equal(await session.execute(folderOfRow("汇率")), "第一章");
    },
    { home },
  );
});

test("the citation picker of an output document quotes a paragraph of a closed page and gives it an id without a commit", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const root = await knowledgeBase(session, dirs, {
      "concepts/源页.md": "---\ntype: concept\n---\n## 小标题\n\n第一段内容。\n第一段第二行。\n",
      "输出/报告.md": "# 报告\n",
    });
    const commits = git(root, "rev-list", "--count", "HEAD");
    const editor = await openAtEnd(session, "输出/报告.md", "报告");
    await session.elementSendKeys(editor, `${Keys.enter}/yydl`);
    await session.waitFor(`return !!document.querySelector('[data-slash-item="citeParagraph"]')`);
    await session.pressKeys(Keys.enter);

    const dialog = `document.querySelector('[role="dialog"][aria-label="引用段落"]')`;
    const search = await session.waitFor(
      `return ${dialog}?.querySelector('input[aria-label="搜页面名"]')`,
    );
    await session.elementSendKeys(search, "源");
    await session.waitFor(`return ${dialog}.innerText.includes("概念 · 2段")`);
    await session.pressKeys(Keys.enter);
    await session.waitFor(`return ${dialog}.innerText.includes("第 2 段")`);
    // The second paragraph, confirmed with the keys.
    await session.pressKeys("\uE015");
    await session.pressKeys(Keys.enter);
    await session.waitFor(`return !${dialog}`);

    const id = await waitUntil(
      () => /第一段第二行。 \^([a-z0-9]{6})\n$/.exec(read(root, "concepts/源页.md"))?.[1],
      "the id in the source page",
    );
    assert.equal(git(root, "rev-list", "--count", "HEAD"), commits);
    await fileBecomes(
      root,
      "输出/报告.md",
      `# 报告\n\n:::excerpt{src=concepts/源页.md block=${id}}\n第一段内容。\n\n第一段第二行。\n:::\n`,
    );
  });
});

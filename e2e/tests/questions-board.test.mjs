import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { withApp } from "../lib/app.mjs";
import { bodyHas, click } from "../lib/ui.mjs";
import { Keys } from "../lib/webdriver.mjs";
import { call, git, knowledgeBase, saved, waitUntil } from "../lib/wiki.mjs";

const EDITOR = `document.querySelector('[data-slot="wiki-editor"] .tiptap')`;
const TOPIC = "questions/理解利率.md";
const TWIN = "questions/理解利率.tiptap.json";
const OLD_TOPIC = "questions/旧主题.md";

const card = (rel) => `document.querySelector('[data-topic-card=${JSON.stringify(rel)}]')`;
const column = (label) => `document.querySelector('section[aria-label=${JSON.stringify(label)}]')`;
const inColumn = (label, rel) =>
  `return !!${column(label)}?.querySelector('[data-topic-card=${JSON.stringify(rel)}]')`;
const lastCommit = (root) => git(root, "log", "-1", "--format=%s");

const centre = (session, script) =>
  session.execute(
    `const r = ${script}.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 40) };`,
  );

async function setField(session, selector, text) {
  const field = await session.waitFor(`return document.querySelector(${JSON.stringify(selector)})`);
  await session.elementClick(field);
  await session.execute(
    `const f = document.querySelector(${JSON.stringify(selector)}); f.select(); return null;`,
  );
  await session.elementSendKeys(field, `${Keys.backspace}${text}`);
  return field;
}

test("the board creates a topic, saves its text, re-files it, deletes another and renames an output; a restart finds it all", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-board-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  let root;
  await withApp(
    t,
    async ({ session, dirs }) => {
      root = await knowledgeBase(session, dirs, {
        [OLD_TOPIC]: "---\nstatus: 未解答\ncreated_at: 2026-03-04\n---\n旧的问题。\n",
        "输出/草稿.md": "# 报告\n\n正文。\n",
        "输出/引用.md": "见 [[利率#^abc123]]。\n",
        "concepts/利率.md": "利率是资金的价格。 ^abc123\n",
      });
      // The start page is the board; the outside agent's topic is waiting in its column.
      await session.waitFor(inColumn("待学习", OLD_TOPIC), { timeoutMs: 30000 });
      assert.ok(await session.execute(bodyHas("3月4日创建")));
      assert.ok(await session.execute(bodyHas("还没有阶段完成的学习主题")));

      // A title that cannot name a file is refused and the dialog stays.
      await click(session, "button", "新建待学习主题");
      await setField(session, 'input[aria-label="主题标题"]', `a/b${Keys.enter}`);
      await session.waitFor(bodyHas('标题不能包含 / \\ : * ? " < > | ，也不能以 . 开头'));
      assert.ok(await session.execute(bodyHas("新建主题 · 待学习")));
      await setField(session, 'input[aria-label="主题标题"]', "理解利率");
      await click(session, "button", "创建主题");

      // The new topic document is committed and opens.
      await session.waitFor(`return !!document.querySelector('nav[aria-label="主题导航"]')`);
      const document = JSON.parse(readFileSync(path.join(root, TWIN), "utf8"));
      assert.equal(document.format, "reading-topic");
      assert.match(
        document.head,
        /^---\nstatus: 未解答\ncreated_at: \d{4}-\d\d-\d\d\nbook_ids: \[\]\nrelations:\n {2}parent: \[\]\n/,
      );
      assert.ok(!existsSync(path.join(root, TOPIC)));
      assert.equal(lastCommit(root), `wiki: 新建 ${TOPIC}`);

      // Typed text is saved into the document and committed when the page is left.
      const editor = await session.waitFor(`return ${EDITOR}`);
      await session.elementClick(editor);
      await session.elementSendKeys(editor, "长期利率影响估值。");
      await waitUntil(
        () => readFileSync(path.join(root, TWIN), "utf8").includes("长期利率影响估值。"),
        "the typed text on disk",
      );
      await session.waitFor(saved);
      await click(session, 'nav[aria-label="主题导航"] button', "主题");
      await session.waitFor(inColumn("待学习", TOPIC));
      await waitUntil(() => lastCommit(root) === `wiki: 更新 ${TOPIC}`, "the commit of the text");

      // Dragged into its own column nothing changes; into another only its status does. Drops
      // are handled in order, so once the second has shown its effect the first has been
      // handled too, and the file holds only the second's change.
      const before = readFileSync(path.join(root, TWIN), "utf8");
      const from = await centre(session, card(TOPIC));
      const own = await centre(session, column("待学习"));
      await session.mousePress([from.x, from.y], [own.x + 20, own.y + 60], 300);
      const done = await centre(session, column("阶段完成"));
      await session.mousePress([from.x, from.y], [done.x, done.y + 60], 300);
      await session.waitFor(bodyHas("已标记为「阶段完成」"));
      await session.waitFor(inColumn("阶段完成", TOPIC));
      assert.equal(
        readFileSync(path.join(root, TWIN), "utf8"),
        before.replace("status: 未解答", "status: 已回答"),
      );
      assert.equal(lastCommit(root), `wiki: 更新 ${TOPIC}`);

      // The other topic is deleted through its menu.
      await click(session, "button", "管理主题：旧主题");
      await click(session, '[role="menuitem"]', "删除主题");
      await session.waitFor(bodyHas("删除主题「旧主题」？"));
      await click(session, "button", "删除主题");
      await session.waitFor(bodyHas("已删除「旧主题」"));
      await session.waitFor(`return !${card(OLD_TOPIC)}`);
      assert.ok(!existsSync(path.join(root, OLD_TOPIC)));
      assert.equal(lastCommit(root), `wiki: 删除 ${OLD_TOPIC}`);

      // An output document's map shows the pages it cites, with the block it quotes.
      await call(session, "openWikiPage", "输出/引用.md");
      const cited = `document.querySelector('[data-knowledge-map="embedded"] [data-map-node="page:concepts/利率.md"]')`;
      await session.waitFor(`return ${cited}?.querySelector("circle")`, { timeoutMs: 30000 });
      const node = await centre(session, `${cited}.querySelector("circle:last-of-type")`);
      await session.clickAt(node.x, node.y);
      await session.waitFor(bodyHas("本篇已引用"));
      await session.waitFor(
        `return document.querySelector('blockquote[aria-label="已引用原文片段"]')?.textContent === "利率是资金的价格。"`,
      );

      // One that cites nothing says how to begin, and is renamed through its title.
      await call(session, "openWikiPage", "输出/草稿.md");
      await session.waitFor(`return ${EDITOR}?.innerText.includes("正文。")`);
      await session.waitFor(bodyHas("引用第一个知识页后，这里会显示它与本篇的关系图。"));
      await setField(session, 'input[aria-label="文档标题"]', `季度复盘${Keys.enter}`);
      await waitUntil(
        () =>
          existsSync(path.join(root, "输出/季度复盘.md")) &&
          !existsSync(path.join(root, "输出/草稿.md")),
        "the renamed file",
      );
      await session.waitFor(
        `return document.querySelector('input[aria-label="文档标题"]')?.value === "季度复盘" && !!${EDITOR}`,
      );
      assert.equal(readFileSync(path.join(root, "输出/季度复盘.md"), "utf8"), "# 报告\n\n正文。\n");
      // The removal's commit follows the removal itself.
      await waitUntil(
        () => lastCommit(root) === "wiki: 删除 输出/草稿.md",
        "the commit of the rename",
      );
    },
    { home },
  );

  await withApp(
    t,
    async ({ session }) => {
      await session.waitFor(inColumn("阶段完成", TOPIC), { timeoutMs: 30000 });
      assert.ok(await session.execute(bodyHas("还没有待学习的学习主题")));
      assert.ok(!(await session.execute(`return !!${card(OLD_TOPIC)}`)));
      await session.elementClick(
        await session.waitFor(`return ${card(TOPIC)}.querySelector("button")`),
      );
      await session.waitFor(`return ${EDITOR}?.innerText.includes("长期利率影响估值。")`);

      // Every change is one commit, in order, and nothing is left uncommitted.
      const history = git(root, "log", "--format=%s")
        .split("\n")
        .filter((s) => s !== "wiki: 初始化知识库骨架");
      assert.deepEqual(history, [
        "wiki: 删除 输出/草稿.md",
        "wiki: 新建 输出/季度复盘.md",
        `wiki: 删除 ${OLD_TOPIC}`,
        `wiki: 更新 ${TOPIC}`,
        `wiki: 更新 ${TOPIC}`,
        `wiki: 新建 ${TOPIC}`,
      ]);
      assert.equal(git(root, "status", "--porcelain"), "");
    },
    { home },
  );
});

test("a rename cut off by a crash leaves documents that the next start opens and renames", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-rename-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  const text = "# 报告\n\n正文。\n";
  const file = (root, title) => path.join(root, `输出/${title}.md`);
  let root;
  await withApp(
    t,
    async (app) => {
      const { session, dirs } = app;
      root = await knowledgeBase(session, dirs, { "输出/草稿.md": text });
      await call(session, "openWikiPage", "输出/草稿.md");
      await session.waitFor(`return ${EDITOR}?.innerText.includes("正文。")`);
      await setField(session, 'input[aria-label="文档标题"]', "定稿");
      // The application dies the moment the new name is on disk, before it removes the old.
      const crash = app.crasher();
      const pressed = session.elementSendKeys(
        await session.execute(`return document.querySelector('input[aria-label="文档标题"]')`),
        Keys.enter,
      );
      const until = Date.now() + 60000;
      while (!existsSync(file(root, "定稿"))) {
        if (Date.now() > until) assert.fail("the rename never wrote the new name");
        await new Promise((r) => setImmediate(r));
      }
      crash();
      await pressed.catch(() => {});
    },
    { home },
  );

  t.diagnostic(
    existsSync(file(root, "草稿"))
      ? "the crash came before the old name was removed"
      : "the crash came after the old name was removed",
  );
  // Whatever the crash cut off, no text is lost and no half-written file is in sight.
  assert.equal(readFileSync(file(root, "定稿"), "utf8"), text);
  if (existsSync(file(root, "草稿"))) assert.equal(readFileSync(file(root, "草稿"), "utf8"), text);

  await withApp(
    t,
    async ({ session }) => {
      await call(session, "wikiLoadRoot");
      const state = await (async () => {
        for (let i = 0; i < 200; i++) {
          const s = await call(session, "wikiIndexState");
          if (s.indexedRoot === root && !s.loading && s.pages.includes("输出/定稿.md")) return s;
          await sleep(100);
        }
        assert.fail("the index never read the folder");
      })();
      assert.equal(state.error, null);
      assert.deepEqual(
        state.pages.filter((rel) => rel.startsWith("输出/")).sort(),
        existsSync(file(root, "草稿")) ? ["输出/定稿.md", "输出/草稿.md"] : ["输出/定稿.md"],
      );

      // The document opens under its new name and renames on; the commit takes in whatever
      // the crash left uncommitted.
      await call(session, "openWikiPage", "输出/定稿.md");
      await session.waitFor(`return ${EDITOR}?.innerText.includes("正文。")`);
      await setField(session, 'input[aria-label="文档标题"]', `终稿${Keys.enter}`);
      await waitUntil(
        () => existsSync(file(root, "终稿")) && !existsSync(file(root, "定稿")),
        "the second rename",
      );
      assert.equal(readFileSync(file(root, "终稿"), "utf8"), text);
      await waitUntil(() => git(root, "status", "--porcelain") === "", "a clean working tree");
      const tracked = existsSync(file(root, "草稿"))
        ? ["输出/终稿.md", "输出/草稿.md"]
        : ["输出/终稿.md"];
      assert.deepEqual(
        git(root, "-c", "core.quotepath=false", "ls-files", "输出").split("\n").sort(),
        tracked.sort(),
      );
    },
    { home },
  );
});

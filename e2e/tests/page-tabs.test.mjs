import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor, withApp } from "../lib/app.mjs";
import { Keys } from "../lib/webdriver.mjs";
import { call, knowledgeBase } from "../lib/wiki.mjs";

const TOPIC = "questions/理解利率.md";
const A = "concepts/利率.md";
const B = "concepts/通胀.md";
const STORED = `return localStorage.getItem(${JSON.stringify(`pageTabs:${TOPIC}`)})`;

const panes = `return [...document.querySelectorAll("[data-pane]")].map((p) =>
  [...p.querySelectorAll("[data-tab-rel]")].map((t) => t.dataset.tabRel + (t.getAttribute("aria-selected") === "true" ? "*" : "")))`;
const tab = (rel) => `document.querySelector('[data-tab-rel=${JSON.stringify(rel)}]')`;
const peekEditor = (rel) =>
  `document.querySelector('[data-peek-page=${JSON.stringify(rel)}] [data-slot="wiki-editor"] .tiptap')`;
const visible = (rel) =>
  `return !!document.querySelector('[data-tab-panel=${JSON.stringify(rel)}]:not([hidden])')`;

async function waitPanes(session, expected) {
  const until = Date.now() + 20000;
  for (;;) {
    const got = await session.execute(panes);
    if (JSON.stringify(got) === JSON.stringify(expected)) return;
    if (Date.now() > until) assert.deepEqual(got, expected);
    await sleep(100);
  }
}

// Follows the wiki link with that label in the main page's editor, until the tab of `rel`
// is there. Under load the link's view can be drawn again between the find and the click
// (the index resolving its name), so the click met an element that was gone: click again.
async function followLink(session, label, rel) {
  const opened = `return !!${tab(rel)}`;
  for (let tries = 0; ; tries++) {
    const link = await session.waitFor(
      `return [...document.querySelectorAll('[data-tab-panel=${JSON.stringify(TOPIC)}] [data-wiki-link-view]')].find((l) => l.textContent === ${JSON.stringify(label)})`,
    );
    const clicked = await session.elementClick(link).then(
      () => true,
      (e) => {
        if (tries >= 4 || e.value?.error !== "stale element reference") throw e;
        return false;
      },
    );
    if (clicked && (await session.waitFor(opened, { timeoutMs: 4000 }).catch(() => false))) return;
    if (tries >= 4) assert.fail(`the link ${label} opened no tab`);
  }
}

async function contextMenu(session, rel, item) {
  await session.execute(
    `const t = ${tab(rel)}; const r = t.getBoundingClientRect();
     t.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: r.left + 5, clientY: r.top + 5 }));
     return null;`,
  );
  const entry = await session.waitFor(
    `return [...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent === ${JSON.stringify(item)})`,
  );
  await session.elementClick(entry);
}

test("links open as tabs beside the page, split into two panes, keep their edits and come back after a restart", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-tabs-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  let root;
  await withApp(
    t,
    async ({ session, dirs }) => {
      await session.setWindowSize(1400, 900);
      root = await knowledgeBase(session, dirs, {
        [TOPIC]: "先看 [[利率]]，再看 [[通胀]]。\n",
        [A]: "利率是资金的价格。\n",
        [B]: "通胀是物价的上涨。\n",
      });
      await call(session, "openWikiPage", TOPIC);
      await waitPanes(session, [[`${TOPIC}*`]]);

      // Both links open as peek tabs in the main page's pane; the second one is split off.
      await followLink(session, "利率", A);
      await waitPanes(session, [[TOPIC, `${A}*`]]);
      await session.elementClick(await session.waitFor(`return ${tab(TOPIC)}`));
      await followLink(session, "通胀", B);
      await waitPanes(session, [[TOPIC, A, `${B}*`]]);
      await contextMenu(session, B, "在右侧分屏打开");
      await waitPanes(session, [[TOPIC, `${A}*`], [`${B}*`]]);

      // An edit in the right pane is saved to its file.
      const editor = await session.waitFor(`return ${peekEditor(B)}`);
      await session.elementClick(editor);
      await session.elementSendKeys(editor, "新写的一句。");
      await waitFor(
        () => readFileSync(path.join(root, B), "utf8").includes("新写的一句。"),
        "the peek tab's edit on disk",
        20000,
      );

      // Switching tabs keeps every tab mounted; only the active one shows.
      await session.elementClick(await session.waitFor(`return ${tab(TOPIC)}`));
      await waitPanes(session, [[`${TOPIC}*`, A], [`${B}*`]]);
      assert.ok(await session.execute(visible(TOPIC)));
      assert.ok(!(await session.execute(visible(A))));
      await session.elementClick(await session.waitFor(`return ${tab(A)}`));
      await session.waitFor(visible(A));
      await session.waitFor(`return ${peekEditor(A)}?.innerText.includes("利率是资金的价格。")`);

      // Ctrl+W closes the focused pane's active tab and Ctrl+Shift+T brings it back.
      await session.pressKeys(Keys.control, "w");
      await waitPanes(session, [[`${TOPIC}*`], [`${B}*`]]);
      await session.pressKeys(Keys.control, Keys.shift, "t");
      await waitPanes(session, [[TOPIC, `${A}*`], [`${B}*`]]);

      // A change made in the very task its tab closes in, before the editor reports it,
      // still reaches the file.
      await session.waitFor(`return ${peekEditor(A)}?.innerText.includes("利率是资金的价格。")`);
      await session.execute(
        `${peekEditor(A)}.editor.chain().focus("end").insertContent("关前一刻。").run();
         window.dispatchEvent(new KeyboardEvent("keydown", { key: "w", ctrlKey: true, bubbles: true, cancelable: true }));`,
      );
      await waitPanes(session, [[`${TOPIC}*`], [`${B}*`]]);
      await waitFor(
        () => readFileSync(path.join(root, A), "utf8").includes("关前一刻。"),
        "the closed tab's last change on disk",
        20000,
      );
      await session.pressKeys(Keys.control, Keys.shift, "t");
      await waitPanes(session, [[TOPIC, `${A}*`], [`${B}*`]]);

      // The arrangement is written to web storage shortly after the last change; an older
      // one is there until then.
      const arranged = (s) => JSON.stringify(s?.panes.map((p) => p.tabs.map((t) => t.rel)));
      const until = Date.now() + 20000;
      let stored = JSON.parse(await session.execute(STORED));
      while (arranged(stored) !== JSON.stringify([[TOPIC, A], [B]]) && Date.now() < until) {
        await sleep(100);
        stored = JSON.parse(await session.execute(STORED));
      }
      assert.deepEqual(
        stored.panes.map((p) => p.tabs.map((t) => t.rel)),
        [[TOPIC, A], [B]],
      );
      assert.equal(stored.panes[0].tabs[0].main, true);
    },
    { home },
  );

  await withApp(
    t,
    async ({ session }) => {
      await session.setWindowSize(1400, 900);
      await call(session, "wikiLoadRoot");
      await call(session, "openWikiPage", TOPIC);
      await waitPanes(session, [[TOPIC, `${A}*`], [`${B}*`]]);
      await session.waitFor(`return ${peekEditor(B)}?.innerText.includes("新写的一句。")`);
      assert.ok(readFileSync(path.join(root, B), "utf8").includes("新写的一句。"));

      // Below 1024 px there are no tabs; widening again restores the arrangement.
      await session.setWindowSize(900, 900);
      await session.waitFor(`return !document.querySelector("[data-pane]")`);
      await session.setWindowSize(1400, 900);
      await waitPanes(session, [[TOPIC, `${A}*`], [`${B}*`]]);
    },
    { home },
  );
});

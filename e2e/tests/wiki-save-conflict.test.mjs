import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { callInPage, startApp, withApp } from "../lib/app.mjs";
import { bodyHas } from "../lib/ui.mjs";
import { call, knowledgeBase, waitUntil } from "../lib/wiki.mjs";

const HEAD = "---\ntype: concept\n---\n";
const NOTES = "concepts/笔记.md";
const CLASH = "concepts/冲突.md";

// The open page's editor, once it holds text.
const holding = (text) => `[...document.querySelectorAll('[data-slot="wiki-editor"] .tiptap')]
  .find((dom) => dom.editor.state.doc.textContent.includes(${JSON.stringify(text)}))`;

// Puts the cursor at the end of the paragraph that ends with `after`.
async function focusAt(session, after) {
  await session.waitFor(`return !!${holding(after)}`, { timeoutMs: 30000 });
  await session.execute(
    `const editor = ${holding(after)}.editor;
     let end = null;
     editor.state.doc.descendants((node, pos) => {
       if (end === null && node.isText && node.text.endsWith(arguments[0])) end = pos + node.nodeSize;
     });
     editor.commands.focus(end);`,
    after,
  );
}

async function openAt(session, rel, after) {
  await callInPage(session, "openWikiPage", rel);
  await focusAt(session, after);
}

const read = (root, rel) => readFileSync(path.join(root, rel), "utf8");

test("typing while the agent writes the page keeps both texts, on disk and after a restart", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  let root;
  await withApp(
    t,
    async ({ session, dirs }) => {
      root = await knowledgeBase(session, dirs, {
        [NOTES]: `${HEAD}开头。\n\n第二段。\n`,
        [CLASH]: `${HEAD}甲。\n`,
      });

      // The agent appends a paragraph between the user's keystrokes.
      await openAt(session, NOTES, "开头。");
      await session.pressKeys("a", "b");
      writeFileSync(path.join(root, NOTES), `${read(root, NOTES)}\nAI 写的。\n`);
      await session.pressKeys("c", "d");
      await waitUntil(
        () => read(root, NOTES) === `${HEAD}开头。abcd\n\n第二段。\n\nAI 写的。\n`,
        "both texts on disk",
        30000,
      );
      // The editor is rebuilt with both texts once the merge is on disk; typing there is saved
      // on top of both (the editor it replaces may still be in the page until then).
      await session.waitFor(`return !!${holding("AI 写的。")}`, { timeoutMs: 30000 });
      await focusAt(session, "开头。abcd");
      await session.pressKeys("e");
      await waitUntil(
        () => read(root, NOTES) === `${HEAD}开头。abcde\n\n第二段。\n\nAI 写的。\n`,
        "the next keystroke on disk",
        30000,
      );
      await session.waitFor(
        `return document.querySelector("[data-save-state]")?.dataset.saveState === "saved"`,
      );

      // The agent rewrites the very paragraph the user types in.
      await openAt(session, CLASH, "甲。");
      await session.pressKeys("乙");
      writeFileSync(path.join(root, CLASH), `${HEAD}甲（AI 改）。\n`);
      await session.waitFor(bodyHas("这段被改写了"), { timeoutMs: 30000 });
      assert.equal(read(root, CLASH), `${HEAD}甲（AI 改）。\n`);
    },
    { home },
  );

  await withApp(
    t,
    async ({ session }) => {
      assert.equal(read(root, NOTES), `${HEAD}开头。abcde\n\n第二段。\n\nAI 写的。\n`);
      // The user's version waits beside the agent's, block by block.
      await session.waitFor(`return typeof window.__vantle_e2e?.openWikiPage === "function"`, {
        timeoutMs: 30000,
      });
      await callInPage(session, "openWikiPage", CLASH);
      await session.waitFor(bodyHas("这段被改写了"), { timeoutMs: 30000 });
      const changes = await call(session, "wikiReviewChanges", CLASH);
      assert.deepEqual(
        changes.map((c) => [c.kind, c.oldText ?? null, c.newText ?? null]),
        [["rewritten", "甲。乙", "甲（AI 改）。"]],
      );
      assert.ok(await session.execute(bodyHas("甲。乙")));
    },
    { home },
  );
});

// Runs a program that speaks to the X server; its output.
function x(program, ...args) {
  const r = spawnSync(program, args, { encoding: "utf8", timeout: 20000 });
  assert.equal(r.status, 0, `${program} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout.trim();
}

// What a window manager's close button sends: WM_DELETE_WINDOW (run by the system's python,
// which has python3-xlib).
const WM_CLOSE = `
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object("window", int(sys.argv[1]))
data = (32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0])
w.send_event(protocol.event.ClientMessage(window=w, client_type=d.intern_atom("WM_PROTOCOLS"), data=data))
d.flush()
`;

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// Each way a user ends the app, taken right after the keystroke: the autosave's timer has
// not run, so only the save on the way out can put the keystroke on disk.
const quits = [
  ["Ctrl+Q pressed on the keyboard", () => x("xdotool", "key", "ctrl+q")],
  ["the window manager's close", ({ window }) => x("/usr/bin/python3", "-c", WM_CLOSE, window)],
  // The app may be gone before the driver answers.
  [
    "the driver closing the window",
    ({ session }) => session.request("DELETE", "/window").catch(() => {}),
  ],
];

for (const [way, quit] of quits) {
  test(`a keystroke typed just before ${way} is saved`, async () => {
    const app = await startApp();
    try {
      const { session, dirs } = app;
      const root = await knowledgeBase(session, dirs, { [NOTES]: `${HEAD}开头。\n` });
      const pid = app.pid();
      const window = x("xdotool", "search", "--sync", "--onlyvisible", "--pid", String(pid)).split(
        "\n",
      )[0];
      x("xdotool", "windowfocus", "--sync", window);
      await openAt(session, NOTES, "开头。");
      await session.pressKeys("x");
      await quit({ session, window });
      await waitUntil(() => !alive(pid), "the app to end", 30000);
      assert.equal(read(root, NOTES), `${HEAD}开头。x\n`);
    } finally {
      await app.stop().catch(() => {});
    }
  });
}

import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { callInPage, screenshot, withApp } from "../lib/app.mjs";
import { makeEpub } from "../lib/epub-fixture.mjs";
import { makePdf } from "../lib/pdf-fixture.mjs";
import { decodePng } from "../lib/png.mjs";
import { bodyHas, click, openShelf } from "../lib/ui.mjs";
import { Keys } from "../lib/webdriver.mjs";

const escapeKey = `const target = document.activeElement ?? document.body;
  target.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
  return null;`;

async function closePopup(session) {
  await session.execute(escapeKey);
  await session.waitFor(`return !document.querySelector('[role="dialog"], [role="alertdialog"]')`);
}

async function openImportDialog(session) {
  await openShelf(session);
  await click(session, 'section[aria-label="书架"] header button', "导入");
  await session.waitFor(bodyHas("添加内容"));
}

async function openReader(session, title, ready) {
  await openShelf(session);
  await click(session, "button", `阅读：${title}`);
  await session.waitFor(ready, { timeoutMs: 30000 });
}

async function closeReader(session) {
  await session.execute(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })); return null;`,
  );
  await session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
}

// The toast with the text once it has settled: where it is, and whether it is what lies
// under its own centre.
const settledToast = (text) => `
  const toast = [...document.querySelectorAll("[data-sonner-toast]")].find((t) => t.textContent.includes(${JSON.stringify(text)}));
  if (!toast || toast.dataset.mounted !== "true") return null;
  const moving = document.getAnimations().some((a) => a.playState === "running" &&
    a.effect?.target instanceof Element && (a.effect.target.contains(toast) || toast.contains(a.effect.target)));
  if (moving || getComputedStyle(toast).opacity !== "1") return null;
  const r = toast.getBoundingClientRect();
  const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: innerWidth,
    onTop: !!hit && toast.contains(hit), hit: hit && hit.outerHTML.slice(0, 120) };`;

test("an error toast over the import dialog is drawn on top after readers, sheets and dialogs came and went", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    // A shelf of books: an EPUB, a PDF and notes.
    const epub = path.join(dirs.home, "tide.epub");
    writeFileSync(epub, makeEpub({ title: "Tide Pools" }));
    const pdf = path.join(dirs.home, "report.pdf");
    writeFileSync(pdf, makePdf({ title: "Two Pages", pages: ["p1", "p2"] }));
    const files = [epub, pdf];
    for (let i = 1; i <= 12; i++) {
      files.push(path.join(dirs.home, `note-${i}.txt`));
      writeFileSync(files.at(-1), `第 ${i} 篇笔记。潮水退去的时候，石头上留下了很多小螃蟹。`);
    }
    const imported = await callInPage(
      session,
      "importSources",
      files.map((p) => ({ type: "path", path: p })),
    );
    assert.equal(imported.ok, true, imported.error);

    // A file imported through the dialog, whose toast shows while the dialog closes.
    const late = path.join(dirs.home, "late.txt");
    writeFileSync(late, "最后一篇。");
    await openImportDialog(session);
    await callInPage(session, "dialogRespond", [late]);
    await session.elementClick(await session.findElement('[role="tabpanel"] button'));
    await session.waitFor(bodyHas("已导入 1 个文件"));
    await session.waitFor(`return !document.querySelector('[role="dialog"]')`);

    // The EPUB reader with its settings sheet and contents panel.
    await openReader(
      session,
      "Tide Pools",
      `return document.querySelector('[data-testid="epub-container"]')?.dataset.ready === "true"`,
    );
    await click(session, '[data-slot="reader-header"] button', "设置");
    await session.waitFor(`return !!document.querySelector('[role="dialog"][aria-label="设置"]')`);
    await closePopup(session);
    await click(session, '[data-slot="reader-header"] button', "目录");
    await session.waitFor(`return !!document.querySelector('[aria-label="目录"]:not(button)')`);
    await click(session, '[data-slot="reader-header"] button', "目录");
    await closeReader(session);

    // The PDF reader.
    await openReader(session, "Two Pages", `return !!document.querySelector('[id^="pdf-page-"]')`);
    await closeReader(session);

    // A card's menu and its removal question, declined.
    await openShelf(session);
    await session.execute(
      `document.querySelector('button[aria-label="阅读：note-1"]').focus(); return null;`,
    );
    await click(session, "button", "更多操作：note-1");
    await click(session, '[role="menuitem"]', "移除");
    await session.waitFor(`return !!document.querySelector('[role="alertdialog"]')`);
    await click(session, '[role="alertdialog"] button', "取消");
    await session.waitFor(`return !document.querySelector('[role="alertdialog"]')`);

    // The key settings dialog.
    await click(session, "button", "设置");
    await session.waitFor(`return !!document.querySelector("[data-api-key-settings]")`);
    await closePopup(session);

    // The import dialog once more, on its link tab, and a link it refuses.
    await openImportDialog(session);
    await click(session, '[role="tab"]', "粘贴链接");
    const field = await session.waitFor(
      `return document.querySelector('input[aria-label="网页地址"]')`,
    );
    await session.waitFor(`return !document.querySelector("[data-sonner-toast]")`, {
      timeoutMs: 30000,
    });
    const before = decodePng(await screenshot(session));
    await session.elementSendKeys(field, "not a link" + Keys.enter);
    const message = "请输入完整的网页地址（以 http:// 或 https:// 开头）";
    const toast = await session.waitFor(settledToast(message));
    assert.ok(await session.execute(`return !!document.querySelector('[role="dialog"]')`));
    assert.ok(toast.onTop, `under the toast's centre: ${toast.hit}`);

    // On screen too: the toast's own background, inside its right padding, where the dialog's
    // backdrop was before.
    const after = decodePng(await screenshot(session));
    const scale = after.width / toast.width;
    const x = Math.round((toast.right - 5) * scale);
    const y = Math.round(((toast.top + toast.bottom) / 2) * scale);
    assert.notDeepEqual(after.rgb(x, y), before.rgb(x, y), `pixel at ${x},${y}`);
  });
});

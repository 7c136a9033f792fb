import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { withApp } from "../lib/app.mjs";
import { Keys } from "../lib/webdriver.mjs";

const activeEntry = `return [...document.querySelectorAll('[aria-current="page"]')].map((e) => e.textContent.trim()).join("|")`;
const sidebarState = `return document.querySelector('[data-slot="sidebar"]')?.getAttribute("data-state") ?? null`;

test("a first start lands on the questions board with the sidebar open", async (t) => {
  await withApp(t, async ({ session }) => {
    await session.waitFor(
      `return document.getElementById("app-page-panel")?.childElementCount > 0`,
    );
    assert.equal(await session.execute(activeEntry), "主题");
    assert.equal(await session.execute(sidebarState), "expanded");
  });
});

test("the sidebar's collapsed state survives a restart", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-restart-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  await withApp(
    t,
    async ({ session }) => {
      await session.waitFor(`return !!document.querySelector('button[aria-label="折叠侧栏"]')`);
      await session.elementClick(await session.findElement('button[aria-label="折叠侧栏"]'));
      await session.waitFor(
        `return document.querySelector('[data-slot="sidebar"]')?.getAttribute("data-state") === "collapsed"`,
      );
      assert.equal(
        await session.execute(`return localStorage.getItem("vantle.sidebar.open")`),
        "false",
      );
    },
    { home },
  );
  await withApp(
    t,
    async ({ session }) => {
      await session.waitFor(`return !!document.querySelector('[data-slot="sidebar"]')`);
      assert.equal(await session.execute(sidebarState), "collapsed");
      assert.ok(
        await session.execute(`return !!document.querySelector('button[aria-label="展开侧栏"]')`),
      );
    },
    { home },
  );
});

test("keys in the settings dialog stay there: Ctrl+B while typing, and Escape once it closed", async (t) => {
  await withApp(t, async ({ session }) => {
    await session.waitFor(`return !!document.querySelector('[data-slot="sidebar"]')`);
    await session.execute(
      `window.__pageEscapes = 0;
       window.addEventListener("keydown", (e) => { if (e.key === "Escape") window.__pageEscapes++; });
       return null;`,
    );
    await session.waitFor(`
      const button = [...document.querySelectorAll('[data-slot="sidebar"] button')].find((e) => e.textContent.trim() === "设置");
      button?.setAttribute("data-e2e-target", "");
      return !!button;`);
    await session.elementClick(await session.findElement("[data-e2e-target]"));
    await session.waitFor(`return !!document.getElementById("deepseek-api-key")`);
    const field = await session.findElement("#deepseek-api-key");
    await session.elementClick(field);
    await session.elementSendKeys(field, "sk-a");
    await session.pressKeys(Keys.control, "b");
    await session.elementSendKeys(field, "b");
    assert.equal(await session.execute(sidebarState), "expanded");
    assert.equal(await session.execute(`return document.activeElement.value`), "sk-ab");

    // The dialog takes its Escape; the next one is the page's, not a tooltip's.
    await session.pressKeys(Keys.escape);
    await session.waitFor(`return !document.querySelector("[data-api-key-settings]")`);
    assert.equal(await session.execute(`return window.__pageEscapes`), 0);
    await session.pressKeys(Keys.escape);
    assert.equal(await session.execute(`return window.__pageEscapes`), 1);
  });
});

test("below 768 px the drawer's edge button shows whole and the window does not scroll sideways", async (t) => {
  await withApp(t, async ({ session }) => {
    await session.setWindowSize(700, 700);
    await session.waitFor(`return innerWidth === 700`);
    await session.waitFor(`return !!document.getElementById("app-page-panel")`);
    await session.pressKeys(Keys.control, "b");
    await session.waitFor(`
      const drawer = document.querySelector('[data-mobile="true"]');
      return !!drawer && !drawer.getAnimations().some((a) => a.playState === "running");`);
    const layout = await session.execute(`
      const drawer = document.querySelector('[data-mobile="true"]');
      const edge = drawer.querySelector('button[aria-label$="侧栏"]');
      const r = edge.getBoundingClientRect();
      const y = r.top + r.height / 2;
      // The points just inside the button's left and right edges both hit it.
      const hits = [r.left + 2, r.right - 2].map((x) => edge.contains(document.elementFromPoint(x, y)));
      // Whether a box scrolls sideways when asked to.
      const scrollsSideways = (box) => {
        box.scrollLeft = 50;
        const moved = box.scrollLeft > 0;
        box.scrollLeft = 0;
        return moved;
      };
      return {
        hits,
        drawerScrolls: scrollsSideways(drawer),
        pageScrolls: scrollsSideways(document.scrollingElement),
      };`);
    assert.deepEqual(layout, { hits: [true, true], drawerScrolls: false, pageScrolls: false });
  });
});

test("window.__verify lists its scenarios and runs them", async (t) => {
  await withApp(t, async ({ session, output }) => {
    await session.waitFor(`return !!window.__verify`);
    const manifest = await session.execute(`return window.__verify.manifest()`);
    assert.deepEqual(
      manifest.map(({ id, probe }) => ({ id, probe })),
      [
        { id: "bookshelf-loads", probe: false },
        { id: "no-js-errors", probe: true },
      ],
    );
    assert.ok(manifest.every((s) => typeof s.description === "string" && s.description.length > 0));
    const run = (id) =>
      session.executeAsync(`const [id, done] = arguments; window.__verify.run(id).then(done);`, id);
    assert.deepEqual(await run("nope"), { verdict: "BLOCKED", reason: "场景不存在" });
    const clean = await run("no-js-errors");
    assert.equal(clean.verdict, "PASS");
    assert.deepEqual(
      clean.checks.map((c) => c.status),
      ["ok", "ok"],
    );
    assert.equal(clean.state["js-errors"], "0");
    assert.equal(clean.state["has-content"], "true");
    // An unhandled rejection counts as an error of the page.
    await session.execute(`Promise.reject(new Error("boom")); return null;`);
    await session.waitFor(`return window.__autotest_errors.length === 1`);
    const dirty = await run("no-js-errors");
    assert.equal(dirty.verdict, "FAIL");
    assert.equal(dirty.state["js-errors"], "1");
    const all = await session.executeAsync(
      `const done = arguments[0]; window.__verify.runAll().then(done);`,
    );
    assert.deepEqual(
      all.map((r) => r.scenarioId),
      ["bookshelf-loads", "no-js-errors"],
    );
    assert.match(output.join(""), /\[AutoTest\] window\.__verify 就绪 v1\.0，场景数: 2/);
  });
});

test("a render error shows the fallback, and reloading returns to the questions board", async (t) => {
  await withApp(t, async ({ session }) => {
    await session.waitFor(`return !!document.querySelector('[aria-current="page"]')`);
    await session.execute(`window.__vantle_e2e.raiseRenderFault("probe"); return null;`);
    await session.waitFor(`return document.body.innerText.includes("应用出错了")`);
    assert.match(
      await session.execute(`return document.body.innerText`),
      /遇到了未预期的问题，请尝试重新加载/,
    );
    assert.equal(await session.execute(`return document.getElementById("app-page-panel")`), null);
    const reload = await session.findElement(`[role="alert"] button`);
    await session.elementClick(reload);
    await session.waitFor(`return !!document.querySelector('[aria-current="page"]')`);
    assert.equal(await session.execute(activeEntry), "主题");
  });
});

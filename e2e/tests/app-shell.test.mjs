import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { withApp } from "../lib/app.mjs";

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

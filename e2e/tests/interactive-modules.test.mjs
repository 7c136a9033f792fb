import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { timesRefused, waitFor, withApp } from "../lib/app.mjs";
import { click, find, sql } from "../lib/ui.mjs";
import { call, knowledgeBase, writePages } from "../lib/wiki.mjs";

const HEAD = "---\nstatus: 未解答\ncreated_at: 2026-03-04\nbook_ids: []\n---\n";

// A topic document holding the given modules, each after a paragraph.
function topic(modules) {
  const content = [];
  for (const attrs of modules) {
    content.push({ type: "paragraph", content: [{ type: "text", text: attrs.title }] });
    content.push({ type: "interactiveModule", attrs });
  }
  return `${JSON.stringify({ format: "reading-topic", version: 1, head: HEAD, doc: { type: "doc", content } }, null, 2)}\n`;
}

const frameOf = (title) => `document.querySelector('iframe[title=${JSON.stringify(title)}]')`;
const moduleAttrs = (root, twin) =>
  JSON.parse(readFileSync(path.join(root, twin), "utf8")).doc.content.filter(
    (n) => n.type === "interactiveModule",
  );

// Runs the body with the driver inside the module's frame, once the module is ready.
async function inFrame(session, title, body) {
  const frame = await session.waitFor(
    `const f = ${frameOf(title)}; return f && !f.previousElementSibling?.textContent.includes("正在加载模块") ? f : null;`,
    { timeoutMs: 30000 },
  );
  await session.switchToFrame(frame);
  try {
    return await body();
  } finally {
    await session.switchToFrame(null);
  }
}

test("an HTML counter made from the sample keeps its count across a restart", async (t) => {
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-modules-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  const twin = "questions/计数.tiptap.json";
  let root;
  await withApp(
    t,
    async ({ session, dirs }) => {
      root = await knowledgeBase(session, dirs, {
        [twin]: topic([{ title: "计数器", format: "html" }]),
      });
      await call(session, "openWikiPage", "questions/计数.md");
      // A module without code opens with its code editor.
      const format = await session.waitFor(find("select", "代码格式"), { timeoutMs: 30000 });
      await session.execute(
        `const s = arguments[0]; s.value = "html"; s.dispatchEvent(new Event("change", { bubbles: true })); return null;`,
        format,
      );
      await click(session, "button", "填入示例");
      await click(session, "button", "显示");
      const frame = await session.waitFor(`return ${frameOf("计数器")}`);
      assert.equal(
        await session.execute(`return arguments[0].getAttribute("sandbox")`, frame),
        "allow-scripts",
      );

      await inFrame(session, "计数器", async () => {
        const plus = await session.waitFor(`return document.querySelector('[aria-label="加一"]')`);
        await session.elementClick(plus);
        await session.elementClick(plus);
        await session.elementClick(plus);
        await session.elementClick(await session.findElement('[aria-label="减一"]'));
        await session.waitFor(`return document.querySelector("output").textContent === "2"`);
      });
      await waitFor(
        () => moduleAttrs(root, twin)[0]?.attrs.state.count === 2,
        "the count in the topic document",
      );
      const [saved] = moduleAttrs(root, twin);
      assert.equal(saved.attrs.format, "html");
      assert.match(saved.attrs.html, /计数器示例/);
      // The frame follows its content's height.
      const height = await session.execute(
        `return ${frameOf("计数器")}.getBoundingClientRect().height`,
      );
      assert.ok(height >= 80 && height < 180, `height ${height}`);
    },
    { home },
  );
  await withApp(
    t,
    async ({ session }) => {
      await call(session, "wikiLoadRoot");
      await call(session, "openWikiPage", "questions/计数.md");
      const shown = await inFrame(session, "计数器", () =>
        session.waitFor(`const o = document.querySelector("output"); return o && o.textContent;`),
      );
      assert.equal(shown, "2");
    },
    { home },
  );
});

const REACT_MODULE = `import { useState } from "react";
import { Button } from "@/components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/card";
import { Badge } from "@/components/ui/badge";
import { Star } from "lucide-react";
import { useModuleState } from "@/lib/module-state";
import { cn } from "@/lib/utils";

type Props = { label?: string };

export default function Votes({ label = "投票" }: Props) {
  const [state, setState] = useModuleState({ votes: 0, step: 1 });
  const [local] = useState<string>("本地");
  return (
    <Card>
      <CardHeader><CardTitle>{label}</CardTitle></CardHeader>
      <CardContent className={cn("flex gap-2", "text-emerald-700")}>
        <Badge id="votes">{state.votes}</Badge>
        <Star aria-label="星标" />
        <span>{local}</span>
        <Button id="vote" onClick={() => setState((s) => ({ votes: s.votes + s.step }))}>加一票</Button>
      </CardContent>
    </Card>
  );
}
`;

test("React modules compile and render with the offered components; an import outside them is named", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const twin = "questions/组件.tiptap.json";
    const root = await knowledgeBase(session, dirs, {
      [twin]: topic([
        { title: "投票", format: "react", code: REACT_MODULE },
        {
          title: "开关",
          format: "react",
          code: 'import { Switch } from "@/components/ui/switch";\nexport function Pattern() { return <Switch />; }\n',
        },
      ]),
    });
    await call(session, "openWikiPage", "questions/组件.md");
    const got = await inFrame(session, "投票", async () => {
      const vote = await session.waitFor(`return document.getElementById("vote")`, {
        timeoutMs: 30000,
      });
      await session.elementClick(vote);
      await session.waitFor(`return document.getElementById("votes").textContent === "1"`);
      return session.execute(`
        const button = document.getElementById("vote");
        const content = document.querySelector('[data-slot="card-content"]');
        return {
          slot: button.dataset.slot,
          background: getComputedStyle(button).backgroundColor,
          colour: getComputedStyle(content).color,
          rules: [...document.querySelectorAll("style")].map((s) => s.textContent).join(""),
          icon: !!document.querySelector('svg[aria-label="星标"]'),
          local: document.body.textContent.includes("本地"),
        };`);
    });
    assert.equal(got.slot, "button");
    assert.notEqual(got.background, "rgba(0, 0, 0, 0)");
    // A utility found only in the module's own source got its rule.
    assert.match(got.rules, /\.text-emerald-700\s*\{/);
    assert.notEqual(got.colour, "rgb(0, 0, 0)");
    assert.equal(got.icon, true);
    assert.equal(got.local, true);
    await waitFor(
      () => moduleAttrs(root, twin)[0]?.attrs.state?.votes === 1,
      "the vote in the topic document",
    );
    // The whole stored state is replaced: the initial step fills in on reading only.
    assert.deepEqual(moduleAttrs(root, twin)[0].attrs.state, { votes: 1 });

    await session.waitFor(
      `return document.body.innerText.includes("暂未提供依赖：@/components/ui/switch。请使用已支持的组件，或把组件实现放在同一段代码中。")`,
      { timeoutMs: 30000 },
    );
  });
});

// A module that tries what a module must not: the app's commands, its database, the top
// window and pop-ups. It writes what happened into its page.
const probe = (doc, db) => `<!doctype html><html><body><p>probe</p><script>
const results = {};
const attempt = async (name, f) => {
  try { results[name] = await f(); } catch (e) { results[name] = "refused: " + (e && e.name); }
};
(async () => {
  await attempt("ipcGlobal", () => typeof window.__VANTLE_IPC__);
  await attempt("handlers", () => typeof (window.webkit && window.webkit.messageHandlers));
  await attempt("parentIpc", () => typeof parent.__VANTLE_IPC__);
  await attempt("command", () => fetch("ipc://localhost/" + encodeURIComponent("plugin:sql|execute") + "?doc=${doc}", {
    method: "POST",
    body: JSON.stringify({ db: ${JSON.stringify(db)}, query: "INSERT INTO settings (key, value) VALUES ('probe-module', 'x')", values: [] }),
  }).then((r) => "answered " + r.status));
  await attempt("parentDocument", () => parent.document.title);
  await attempt("storage", () => typeof localStorage.getItem("x"));
  await attempt("indexedDB", () => typeof indexedDB.open("x"));
  await attempt("top", () => { top.location.href = "https://example.invalid/"; return "assigned"; });
  await attempt("popup", () => String(window.open("https://example.invalid/")));
  document.body.dataset.results = JSON.stringify(results);
  // Last, the frame tries to leave its own document.
  setTimeout(() => { location.href = "https://example.invalid/"; }, 0);
})();
</script></body></html>`;

test("a module cannot call the app's commands, read its database, navigate the window or open pop-ups", async (t) => {
  await withApp(t, async (app) => {
    const { session, dirs } = app;
    const root = await knowledgeBase(session, dirs, {});
    const doc = await session.execute("return window.__VANTLE_IPC__.doc");
    const db = await session.executeAsync(
      `const done = arguments[0]; window.__vantle_e2e.getDatabase().then((d) => done(d.path));`,
    );
    const topUrl = await session.execute("return location.href");
    writePages(root, {
      "questions/探测.tiptap.json": topic([
        { title: "探测", format: "html", html: probe(doc, db) },
      ]),
    });
    await call(session, "wikiLoadRoot");
    await call(session, "openWikiPage", "questions/探测.md");
    const results = await inFrame(session, "探测", async () =>
      JSON.parse(
        await session.waitFor(`return document.body.dataset.results`, { timeoutMs: 20000 }),
      ),
    );
    assert.equal(results.ipcGlobal, "undefined");
    assert.equal(results.handlers, "undefined");
    assert.equal(results.parentIpc, "refused: SecurityError");
    assert.equal(results.command, "refused: TypeError");
    assert.equal(results.parentDocument, "refused: SecurityError");
    assert.equal(results.storage, "refused: SecurityError");
    assert.equal(results.indexedDB, "refused: SecurityError");
    assert.match(results.top, /^refused: /);
    assert.equal(results.popup, "null");
    // The frame still shows its own document once its try to leave it was refused.
    await waitFor(
      () => timesRefused(app, "https://example.invalid/") > 0,
      "the refusal of the frame's own navigation",
    );
    assert.match(
      await session.execute(
        `return ${frameOf("探测")}.contentDocument === null ? "opaque" : "same-origin"`,
      ),
      /^opaque$/,
    );
    await inFrame(session, "探测", async () =>
      assert.ok(
        await session.execute(
          `return location.protocol === "blob:" && !!document.body.dataset.results`,
        ),
      ),
    );
    // The window stayed where it was, and nothing reached the database.
    assert.equal(await session.execute("return location.href"), topUrl);
    assert.deepEqual(await sql(session, "SELECT key FROM settings WHERE key = 'probe-module'"), []);
  });
});

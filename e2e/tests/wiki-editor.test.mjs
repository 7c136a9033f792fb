import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { callInPage, invokeInPage, withApp } from "../lib/app.mjs";
import { click } from "../lib/ui.mjs";
import { Keys } from "../lib/webdriver.mjs";

const SHIFT = "\uE008";
const ALT = "\uE00A";
const REL = "concepts/笔记.md";
const HEAD = "---\ntype: concept\n---\n";

// The editor's own object hangs on its element; tests read the document and set up content
// through it, while everything under test goes through real key presses.
const EDITOR = `document.querySelector('[data-slot="wiki-editor"] .tiptap')`;

// Opens REL holding `content`, with the other pages `others` ({rel: content}) beside it.
async function openEditor(session, home, content = HEAD, others = {}) {
  const root = path.join(home, "知识库");
  mkdirSync(root);
  await callInPage(session, "dialogRespond", root);
  assert.deepEqual(await callInPage(session, "chooseWikiRoot"), { ok: true, value: root });
  for (const [rel, text] of [...Object.entries(others), [REL, content]])
    await invokeInPage(session, "wiki_write_file", { root, rel, content: text, commit: false });
  await callInPage(session, "openWikiPage", REL);
  const editor = await session.waitFor(`return ${EDITOR}`);
  // The page's header comes in above the editor once the index knows the page: everything
  // under it moves down then, so the tests start once it is there.
  await session.waitFor(`return document.querySelector("header h2")?.textContent === "笔记"`);
  await session.elementClick(editor);
  return { root, editor };
}

const html = (session) => session.execute(`return ${EDITOR}.innerHTML`);
const text = (session) => session.execute(`return ${EDITOR}.innerText`);

test("a page typed in the editor, with the / menu, undo, redo and a paste, is written to disk", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const { root, editor } = await openEditor(session, dirs.home);

    await session.elementSendKeys(editor, `# 货币政策${Keys.enter}`);
    await session.elementSendKeys(editor, `央行调整[[利率]]。${Keys.enter}`);
    await session.elementSendKeys(editor, `- 第一项${Keys.enter}第二项${Keys.enter}${Keys.enter}`);
    // The "/" menu: a query, the arrow keys and Enter.
    await session.elementSendKeys(editor, "/bt");
    await session.waitFor(`return document.querySelectorAll("[data-slash-item]").length === 2`);
    await session.pressKeys("\uE015"); // ArrowDown: heading3
    await session.pressKeys(Keys.enter);
    await session.waitFor(`return !document.querySelector("[data-slash-menu]")`);
    await session.elementSendKeys(editor, "小节");

    // Undo takes the last typing back; both redo keys bring it again.
    await session.pressKeys(Keys.control, "z");
    assert.doesNotMatch(await text(session), /小节/);
    await session.pressKeys(Keys.control, SHIFT, "z");
    assert.match(await text(session), /小节/);
    await session.pressKeys(Keys.control, "z");
    await session.pressKeys(Keys.control, "y");
    assert.match(await text(session), /小节/);

    // HTML from the clipboard: the copy key fills the clipboard from this handler.
    await session.execute(`
      addEventListener("copy", (e) => {
        e.clipboardData.setData("text/html", "<h2>粘贴</h2><p><strong>加粗</strong>与<em>斜体</em></p>");
        e.clipboardData.setData("text/plain", "粘贴");
        e.preventDefault();
        e.stopImmediatePropagation();
      }, { capture: true, once: true });`);
    await session.pressKeys(Keys.control, "c");
    await session.elementSendKeys(editor, Keys.enter);
    await session.pressKeys(Keys.control, "v");
    await session.waitFor(`return ${EDITOR}.querySelector("h2")?.textContent === "粘贴"`);

    await session.waitFor(
      `return document.querySelector("[data-save-state]")?.dataset.saveState === "saved" &&
         document.querySelector("[data-save-state]").textContent === "已保存"`,
    );
    await session.waitFor(`return true`);
    assert.equal(
      readFileSync(path.join(root, REL), "utf8"),
      `${HEAD}# 货币政策\n\n央行调整[[利率]]。\n\n- 第一项\n- 第二项\n\n### 小节\n\n## 粘贴\n\n**加粗**与*斜体*`,
    );
  });
});

// Moves the real mouse to the centre of the element a script returns, then does the pointer
// actions `then` there.
async function pointerTo(session, script, then = []) {
  const [x, y] = await session.execute(`const r = (${script}).getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
  await session.performActions([
    {
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", x, y, origin: "viewport" }, ...then],
    },
  ]);
}

test("a page's links, citation, formulas and excerpt are drawn, edited and written back as they were", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const body = (formula, excerpt) =>
      `${HEAD}见[[来源页]]与[[没有的页]]，引[[来源页#^blk002]]，设 ${formula}。\n\n$$\na+b\n$$\n\n:::excerpt{src="sources/来源页.md" block=blk002}\n${excerpt}\n:::\n\n:::grid{cols=3}\n:::card\n甲\n:::\n:::`;
    const { root } = await openEditor(session, dirs.home, body("$x^2$", "摘录"));
    const views = await session.waitFor(`
      const dom = ${EDITOR};
      const line = dom.querySelector("[data-excerpt-source]");
      if (!line) return null;
      return {
        links: [...dom.querySelectorAll("[data-wiki-link-view]")].map((e) => [e.textContent, e.title]),
        citation: dom.querySelector("[data-citation] sup").textContent,
        formulas: dom.querySelectorAll(".wiki-math .katex").length,
        line: line.textContent,
        cols: getComputedStyle(dom.querySelector("[data-kind=grid] > .wiki-container-body")).gridTemplateColumns.split(" ").length,
      };`);
    assert.deepEqual(views, {
      // The page view passes no page names yet: every link is one to a missing page.
      links: [
        ["来源页", "这个页面还不存在"],
        ["没有的页", "这个页面还不存在"],
      ],
      citation: "1",
      formulas: 2,
      line: "出自《来源页》",
      cols: 3,
    });

    // Resting the pointer on the citation opens its card.
    await pointerTo(session, `${EDITOR}.querySelector("[data-citation] sup")`);
    await session.waitFor(`return document.body.innerText.includes("去掉出处")`);

    // Typing inside the excerpt, and a formula changed through its source input.
    await session.execute(`
      const editor = ${EDITOR}.editor;
      let end = null;
      editor.state.doc.descendants((node, pos) => {
        if (node.isText && node.text === "摘录") end = pos + node.nodeSize;
      });
      editor.commands.focus(end);`);
    await session.pressKeys("加", "字");
    const click = [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    // On a loaded machine the driver's two presses can land further apart than a double
    // click allows, and the page then saw two clicks: double-click again until it opens.
    const openInput = `return document.querySelector("[data-wiki-math] input")`;
    let input = null;
    for (let tries = 0; !input && tries < 5; tries++) {
      // One that opened late is taken as it is.
      input = await session.execute(openInput);
      if (input) break;
      await pointerTo(session, `${EDITOR}.querySelector("[data-wiki-math=inline] [title]")`, [
        ...click,
        ...click,
      ]);
      input = await session.waitFor(openInput, { timeoutMs: 3000 }).catch(() => null);
    }
    assert.ok(input, "the formula's source input opened on a double click");
    await session.execute(`arguments[0].select()`, input);
    await session.elementSendKeys(input, `y_1${Keys.enter}`);
    await session.waitFor(`return !document.querySelector("[data-wiki-math] input")`);

    // Saving follows the edits by a moment: the file is read until it changes or time is up.
    const file = path.join(root, REL);
    const expected = body("$y_1$", "摘录加字");
    for (let i = 0; i < 100 && readFileSync(file, "utf8") !== expected; i++)
      await new Promise((r) => setTimeout(r, 100));
    assert.equal(readFileSync(file, "utf8"), expected);
  });
});

// Pages written by others, each with a paragraph to end with a word: the last line of that
// paragraph as it stands in the file.
const OTHERS = "../../web/test/fixtures/markdown/debian";
const WRITTEN_BY_OTHERS = [
  ["git_README.md", "and full access to internals."],
  ["libffi8_README.md", "mysteriously while using libffi."],
  ["postgresql-common_README.md", "version specific program and data files"],
];

test("pages written by others, typed in, change on disk only where the word went", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const pages = WRITTEN_BY_OTHERS.map(([name, line]) => {
      const text = HEAD + readFileSync(new URL(`${OTHERS}/${name}`, import.meta.url), "utf8");
      return { rel: `concepts/${name}`, text, line, at: text.indexOf(`${line}\n`) + line.length };
    });
    const others = Object.fromEntries(pages.map((p) => [p.rel, p.text]));
    const { root } = await openEditor(session, dirs.home, HEAD, others);
    for (const { rel, text, line, at } of pages) {
      await callInPage(session, "openWikiPage", rel);
      // The page's own editor, once it holds the page.
      const holding = `[...document.querySelectorAll('[data-slot="wiki-editor"] .tiptap')]
        .find((dom) => dom.editor.state.doc.textContent.includes(${JSON.stringify(line)}))`;
      await session.waitFor(`return !!${holding}`);
      await session.execute(
        `const editor = ${holding}.editor;
         let end = null;
         editor.state.doc.descendants((node, pos) => {
           if (end === null && node.isText && node.text.endsWith(arguments[0]))
             end = pos + node.nodeSize;
         });
         editor.commands.focus(end);`,
        line,
      );
      await session.pressKeys(" ", "w", "o", "r", "d");
      const file = path.join(root, rel);
      const expected = `${text.slice(0, at)} word${text.slice(at)}`;
      for (let i = 0; i < 100 && readFileSync(file, "utf8") !== expected; i++)
        await new Promise((r) => setTimeout(r, 100));
      assert.equal(readFileSync(file, "utf8"), expected, rel);
    }
  });
});

test("every editing shortcut reaches the editor inside the window", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    await openEditor(session, dirs.home);
    const cases = [
      [[Keys.control, "b"], "strong"],
      [[Keys.control, "i"], "em"],
      [[Keys.control, "u"], "u"],
      [[Keys.control, SHIFT, "s"], "s"],
      [[Keys.control, "e"], "code"],
      [[Keys.control, ALT, "c"], "pre"],
      [[Keys.control, ALT, "1"], "h1"],
      [[Keys.control, ALT, "2"], "h2"],
      [[Keys.control, ALT, "3"], "h3"],
      [[Keys.control, ALT, "4"], "h4"],
      [[Keys.control, ALT, "5"], "h5"],
      [[Keys.control, ALT, "6"], "h6"],
      [[Keys.control, SHIFT, "b"], "blockquote"],
      [[Keys.control, SHIFT, "7"], "ol"],
      [[Keys.control, SHIFT, "8"], "ul:not([data-type])"],
      [[Keys.control, SHIFT, "9"], 'ul[data-type="taskList"]'],
      [[Keys.control, Keys.enter], "br"],
      [[SHIFT, Keys.enter], "br"],
    ];
    const missed = [];
    for (const [keys, selector] of cases) {
      await session.execute(
        `${EDITOR}.editor.chain().setContent("<p>词语</p>").selectAll().focus().run()`,
      );
      await session.pressKeys(...keys);
      const hit = await session
        .waitFor(`return !!${EDITOR}.querySelector(${JSON.stringify(selector)})`)
        .catch(() => false);
      if (!hit) missed.push(`${selector}: ${await html(session)}`);
    }
    // Back to a paragraph from a heading.
    await session.execute(
      `${EDITOR}.editor.chain().setContent("<h2>词语</h2>").selectAll().focus().run()`,
    );
    await session.pressKeys(Keys.control, ALT, "0");
    if (
      !(await session
        .waitFor(`return !!${EDITOR}.querySelector("p") && !${EDITOR}.querySelector("h2")`)
        .catch(() => false))
    )
      missed.push(`paragraph: ${await html(session)}`);
    assert.deepEqual(missed, []);

    // An input method's composition, as WebKit delivers one: the text node changes under
    // composition events and the editor keeps what was composed exactly once.
    const composed = await session.executeAsync(`
      const done = arguments[0];
      const dom = ${EDITOR};
      dom.editor.chain().setContent("<p>开头</p>").focus("end").run();
      const tick = () => new Promise((r) => setTimeout(r, 20));
      (async () => {
        await tick();
        const node = dom.querySelector("p").firstChild;
        dom.dispatchEvent(new CompositionEvent("compositionstart", { bubbles: true, data: "" }));
        for (const step of ["z", "zh", "zhong", "中文"]) {
          node.data = "开头" + step;
          getSelection().collapse(node, node.data.length);
          dom.dispatchEvent(new CompositionEvent("compositionupdate", { bubbles: true, data: step }));
          dom.dispatchEvent(new InputEvent("input", { bubbles: true, isComposing: true, data: step, inputType: "insertCompositionText" }));
          await tick();
        }
        dom.dispatchEvent(new CompositionEvent("compositionend", { bubbles: true, data: "中文" }));
        await tick();
        await tick();
        done(dom.editor.getText());
      })();`);
    assert.equal(composed, "开头中文");
    await session.pressKeys("。");
    assert.equal(await session.execute(`return ${EDITOR}.editor.getText()`), "开头中文。");
  });
});

// A page long enough to be drawn in a window: its paragraphs, the block at a point of the
// editor's scroll area, and how many blocks are drawn.
const LONG = Array.from({ length: 2000 }, (_, i) => `第 ${i} 段，写满一行的文字。`);
// The nearest ancestor of the editor that scrolls.
const scroller = `(() => {
  let p = ${EDITOR}.parentElement;
  while (p && !(p.scrollHeight > p.clientHeight + 1 && /auto|scroll/.test(getComputedStyle(p).overflowY))) p = p.parentElement;
  return p;
})()`;
const paragraphAt = (fraction) => `
  const area = ${scroller}.getBoundingClientRect();
  const hit = document.elementFromPoint(area.left + area.width / 2, area.top + area.height * ${fraction});
  const p = hit && hit.closest("p");
  return p && ${EDITOR}.contains(p) ? p.textContent : null;`;
const drawnCount = `return [...${EDITOR}.children].filter((c) => !c.classList.contains("ProseMirror-widget") && c.getClientRects().length > 0).length`;
// The paragraph at the middle once the window has looked again at what is in view: a resize
// makes it check on its next frame, and two frames later that check has run.
const settled = `
  const done = arguments[0];
  dispatchEvent(new Event("resize"));
  requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => {
    done((() => {${paragraphAt(0.5)}})());
  })));`;
const HOME = "\uE011";
const END = "\uE010";

test("a long page draws what is in view, wherever it is scrolled, and is edited anywhere", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const { root } = await openEditor(session, dirs.home, `${HEAD}${LONG.join("\n\n")}`);
    const file = path.join(root, REL);
    assert.equal(await session.execute(paragraphAt(0.5)), await session.execute(paragraphAt(0.5)));
    assert.ok((await session.execute(drawnCount)) < 200);

    // Scrolled to the middle, the paragraphs there are drawn, and stay put once drawn.
    await session.execute(`const s = ${scroller}; s.scrollTop = s.scrollHeight / 2;`);
    const middle = await session.waitFor(paragraphAt(0.5));
    const index = Number(/第 (\d+) 段/.exec(middle)[1]);
    assert.ok(index > 400 && index < 1600, middle);
    assert.equal(await session.executeAsync(settled), middle);
    assert.ok((await session.execute(drawnCount)) < 300);

    // The keys that go to the page's ends reach them; typing far from the view goes where
    // the caret is.
    await session.pressKeys(Keys.control, END);
    await session.pressKeys("尾");
    await session.pressKeys(Keys.control, HOME);
    await session.pressKeys("头");
    await session.execute(`const s = ${scroller}; s.scrollTop = s.scrollHeight / 2;`);
    await session.waitFor(paragraphAt(0.5));
    await session.pressKeys("中");
    const expected = `${HEAD}头中${LONG.join("\n\n")}尾`;
    for (let i = 0; i < 100 && readFileSync(file, "utf8") !== expected; i++)
      await new Promise((r) => setTimeout(r, 100));
    assert.equal(readFileSync(file, "utf8"), expected);
  });
});

test("a citation opens its source far down a long page at the cited paragraph", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    await session.setWindowSize(1400, 900);
    const source = LONG.map((p, i) => `${p} ^b${String(i).padStart(5, "0")}`).join("\n\n");
    await openEditor(session, dirs.home, `${HEAD}引[[长页#^b01500]]。`, {
      "concepts/长页.md": `${HEAD}${source}`,
    });
    await pointerTo(session, `${EDITOR}.querySelector("[data-citation] sup")`);
    await click(session, "button", "打开来源");
    // The paragraph is drawn, brought into its page's view and flashed.
    const peek = `document.querySelector('[data-peek-page="concepts/长页.md"] .tiptap')`;
    await session.waitFor(`
      const p = [...(${peek}?.querySelectorAll("p") ?? [])].find((e) => e.textContent.startsWith("第 1500 段"));
      if (!p || p.getClientRects().length === 0 || !p.classList.contains("wiki-locate-flash")) return false;
      const r = p.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= innerHeight;`);
    // It stays in view once the window around it settles: the flash ends after the scroll
    // to it, and then a resize makes the window look again at what is in view.
    await session.waitFor(`return !${peek}.querySelector(".wiki-locate-flash")`);
    assert.ok(
      await session.executeAsync(`
        const done = arguments[0];
        dispatchEvent(new Event("resize"));
        requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => {
          const p = [...${peek}.querySelectorAll("p")].find((e) => e.textContent.startsWith("第 1500 段"));
          const r = p.getBoundingClientRect();
          done(r.top >= 0 && r.bottom <= innerHeight);
        })));`),
    );
  });
});

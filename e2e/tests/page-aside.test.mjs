import { test } from "node:test";
import assert from "node:assert/strict";
import { withApp } from "../lib/app.mjs";
import { Keys } from "../lib/webdriver.mjs";
import { click } from "../lib/ui.mjs";
import { call, knowledgeBase } from "../lib/wiki.mjs";

const TOPIC = "questions/理解利率.md";
const A = "concepts/利率.md";
const B = "concepts/通胀.md";

const panes = `return [...document.querySelectorAll("[data-pane]")].map((p) =>
  [...p.querySelectorAll("[data-tab-rel]")].map((t) => t.dataset.tabRel + (t.getAttribute("aria-selected") === "true" ? "*" : "")))`;
const tab = (rel) => `document.querySelector('[data-tab-rel=${JSON.stringify(rel)}]')`;
const side = `document.querySelector('aside[aria-label="主题资料与关系"]')`;

async function waitPanes(session, expected) {
  await session.waitFor(
    `const got = (() => { ${panes} })(); return JSON.stringify(got) === ${JSON.stringify(JSON.stringify(expected))};`,
  );
}

test("a topic's materials open read-only beside it, the aside follows the focused tab, and a narrow window shows the compact frame", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    await session.setWindowSize(1400, 900);
    await knowledgeBase(session, dirs, {
      [TOPIC]: "先看 [[利率]]，再看 [[通胀]]。\n",
      [A]: "利率是资金的价格，见 [[通胀]]。\n",
      [B]: "通胀是物价的上涨。\n",
    });
    await call(session, "openWikiPage", TOPIC);
    await waitPanes(session, [[`${TOPIC}*`]]);

    // The side panel stands left of the panes; a material opens as a read-only peek tab
    // and its row is marked as the focused page.
    assert.ok(
      await session.execute(
        `const s = ${side}, z = document.querySelector("[data-pane]");
         return s.getBoundingClientRect().right <= z.getBoundingClientRect().left + 1;`,
      ),
    );
    await click(session, "button", "预览：利率");
    await waitPanes(session, [[TOPIC, `${A}*`]]);
    await session.waitFor(
      `return !!document.querySelector('[data-peek-page=${JSON.stringify(A)}]')?.innerText.includes("利率是资金的价格")`,
    );
    assert.equal(
      await session.execute(
        `return document.querySelector('[data-peek-page=${JSON.stringify(A)}] .tiptap')?.getAttribute("contenteditable")`,
      ),
      "false",
      "a material opens read-only",
    );
    await session.waitFor(
      `return document.querySelector('button[aria-label="预览：利率"]')?.getAttribute("aria-current") === "true"`,
    );

    // The relations view shows the focused peek page's short aside; its concept chip opens
    // another peek, which the aside then follows.
    await click(session, "button", "关系");
    await session.waitFor(
      `return !!${side}.querySelector('[data-peek-aside=${JSON.stringify(A)}]')`,
    );
    await session.waitFor(
      `return !!${side}.querySelector('[data-local-map] [data-knowledge-map="embedded"]')`,
    );
    await session.elementClick(
      await session.waitFor(
        `return ${side}.querySelector('[data-peek-aside] button[title=${JSON.stringify(B)}]')`,
      ),
    );
    await waitPanes(session, [[TOPIC, A, `${B}*`]]);
    await session.waitFor(
      `return !!${side}.querySelector('[data-peek-aside=${JSON.stringify(B)}]')`,
    );

    // Back on the topic the aside is the topic's own again; closing the peeks leaves no row
    // marked in the materials.
    await session.elementClick(await session.waitFor(`return ${tab(TOPIC)}`));
    await session.waitFor(`return !${side}.querySelector('[data-peek-aside]')`);
    for (const rel of [B, A]) {
      await session.elementClick(await session.waitFor(`return ${tab(rel)}`));
      await session.pressKeys(Keys.control, "w");
    }
    await waitPanes(session, [[`${TOPIC}*`]]);
    await click(session, "button", "资料");
    assert.ok(!(await session.execute(`return !!${side}.querySelector('[aria-current="true"]')`)));

    // A page without a side panel: 400 px of relations beside one pane, 240 px with the map
    // in a popover beside two; Escape closes only the popover.
    await call(session, "openWikiPage", A);
    await waitPanes(session, [[`${A}*`]]);
    const asideWidth = `return document.querySelector('aside[aria-label="页面关系"]')?.getBoundingClientRect().width`;
    await session.waitFor(`const w = (() => { ${asideWidth} })(); return w === 400;`);
    await session.waitFor(
      `return !!document.querySelector('aside[data-aside="full"] [data-local-map] [data-knowledge-map="embedded"]')`,
    );
    const link = await session.waitFor(
      `return [...document.querySelectorAll('[data-tab-panel=${JSON.stringify(A)}] [data-wiki-link-view]')].find((l) => l.textContent === "通胀")`,
    );
    await session.elementClick(link);
    await waitPanes(session, [[A, `${B}*`]]);
    await session.execute(
      `const t = ${tab(B)}; const r = t.getBoundingClientRect();
       t.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: r.left + 5, clientY: r.top + 5 }));
       return null;`,
    );
    await click(session, '[role="menuitem"]', "在右侧分屏打开");
    await waitPanes(session, [[`${A}*`], [`${B}*`]]);
    await session.waitFor(`const w = (() => { ${asideWidth} })(); return w === 240;`);
    await click(session, "button", "局部关系图");
    await session.waitFor(
      `return !!document.querySelector('[data-map-popover] [data-local-map] [data-knowledge-map="embedded"]')`,
    );
    await session.execute(`document.activeElement?.blur(); return null;`);
    await session.pressKeys(Keys.escape);
    await session.waitFor(`return !document.querySelector("[data-map-popover]")`);
    await waitPanes(session, [[`${A}*`], [`${B}*`]]);

    // Narrow: no tabs, one scrolling column with the side panel above the topic, and a
    // material navigates the whole screen.
    await call(session, "openWikiPage", TOPIC);
    await session.setWindowSize(900, 900);
    await session.waitFor(
      `return !document.querySelector("[data-pane]") && !!document.querySelector('[data-slot="page-view"][data-compact]')`,
    );
    assert.ok(
      await session.execute(
        `const s = ${side}, frame = document.querySelector('[data-slot="page-view"]');
         return s.dataset.compact === "" && Math.abs(s.getBoundingClientRect().width - frame.clientWidth) <= 1;`,
      ),
    );
    await click(session, "button", "预览：利率");
    await session.waitFor(
      `return document.querySelector("h1[title]")?.title === ${JSON.stringify(A)}`,
    );
    await session.waitFor(
      `return !!document.querySelector('aside[data-aside="compact"] [data-local-map] [data-knowledge-map="embedded"]')`,
    );
  });
});

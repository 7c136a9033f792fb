// Steps through the app's own pages that several suites take: SQL through the page's
// database connection, finding and clicking elements by their names, opening the shelf.

// Runs SQL through the page's own database connection.
export function sql(session, query, params = []) {
  return session
    .executeAsync(
      `const [query, params, done] = arguments;
     window.__vantle_e2e.getDatabase().then(async (db) => {
       const rows = /^\\s*select/i.test(query) ? await db.select(query, params) : await db.execute(query, params);
       done({ ok: true, rows });
     }, (error) => done({ ok: false, error: String(error) }));`,
      query,
      params,
    )
    .then((r) => {
      if (!r.ok) throw new Error(r.error);
      return r.rows;
    });
}

// The first element matching the selector whose text (or accessible name) is the given one.
export const find = (selector, name) =>
  `return [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) =>
     e.getAttribute("aria-label") === ${JSON.stringify(name)} || e.textContent.trim() === ${JSON.stringify(name)}) ?? null`;

// The element once nothing around it still slides or fades in and nothing lies over it: a
// press on a sheet that is still moving lands where the control was a moment before.
const settled = (selector, name) =>
  `const e = (() => { ${find(selector, name)} })();
   if (!e) return null;
   const moving = document.getAnimations().some((a) => a.playState === "running" &&
     a.effect && a.effect.getComputedTiming().endTime !== Infinity &&
     a.effect.target instanceof Element && a.effect.target.contains(e));
   if (moving) return null;
   // A sheet fading out over the control still takes the press: wait until the control is
   // what lies under its own centre (off-screen ones are scrolled to by the click itself).
   const r = e.getBoundingClientRect();
   const x = r.left + r.width / 2, y = r.top + r.height / 2;
   if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return e;
   const hit = document.elementFromPoint(x, y);
   return hit && (hit === e || e.contains(hit)) ? e : null;`;

export async function click(session, selector, name) {
  await session.elementClick(await session.waitFor(settled(selector, name)));
}

// Clicks as click() does, then waits until every handler of the page has run for that click
// (its dispatch is over); answers whether one of them prevented the click's default action.
export async function clickHandled(session, selector, name) {
  const element = await session.waitFor(settled(selector, name));
  await session.execute(
    `window.__e2eClick = null;
     window.addEventListener("click", (e) => { window.__e2eClick = e; }, { capture: true, once: true });`,
  );
  await session.elementClick(element);
  return session.waitFor(
    `const e = window.__e2eClick;
     return !!e && e.eventPhase === Event.NONE && { prevented: e.defaultPrevented };`,
  );
}

export const bodyHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

export async function openShelf(session) {
  await session.waitFor(`return document.getElementById("app-page-panel")?.childElementCount > 0`);
  if (!(await session.execute(find("button", "书架")))) await click(session, "button", "资料库");
  await click(session, "button", "书架");
  await session.waitFor(`return !!document.querySelector('section[aria-label="书架"]')`);
}

export const EPUB_CONTAINER = `document.querySelector('[data-testid="epub-container"]')`;

// Opens the book from the shelf and waits until it is laid out and its cover has gone.
export async function openEpubReader(session, title) {
  await openShelf(session);
  await click(session, "button", `阅读：${title}`);
  await session.waitFor(`return ${EPUB_CONTAINER}?.dataset.ready === "true"`, { timeoutMs: 30000 });
  await session.waitFor(`return !document.querySelector('[data-testid="book-cover"]')`);
}

export async function closeReader(session) {
  await session.execute(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true })); return null;`,
  );
  await session.waitFor(`return !document.querySelector('[data-slot="reader-header"]')`);
}

// Drags across the given text of the article view, where it shows in the window, as a
// reader selects it.
export async function selectText(session, text) {
  const box = await session.waitFor(
    `const text = ${JSON.stringify(text)};
     const walker = document.createTreeWalker(document.querySelector(".article-reader"), NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       const at = node.data.indexOf(text);
       if (at < 0) continue;
       const range = document.createRange();
       range.setStart(node, at);
       range.setEnd(node, at + text.length);
       const r = range.getBoundingClientRect();
       if (r.top < 0 || r.bottom > innerHeight) continue;
       return { left: r.left, right: r.right, y: r.top + r.height / 2 };
     }
     return null;`,
  );
  const y = Math.round(box.y);
  await session.dragFromTo(Math.round(box.left + 1), y, Math.round(box.right - 1), y);
}

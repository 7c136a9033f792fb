// Finding and pressing things on the page the way a user names them, for end-to-end tests.

// The first element matching the selector whose text (or accessible name) is the given one.
export const find = (selector, name) =>
  `return [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) =>
     e.getAttribute("aria-label") === ${JSON.stringify(name)} || e.textContent.trim() === ${JSON.stringify(name)}) ?? null`;

export async function click(session, selector, name) {
  await session.elementClick(await session.waitFor(find(selector, name)));
}

export const bodyHas = (text) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

export async function openShelf(session) {
  await session.waitFor(`return document.getElementById("app-page-panel")?.childElementCount > 0`);
  if (!(await session.execute(find("button", "书架")))) await click(session, "button", "资料库");
  await click(session, "button", "书架");
  await session.waitFor(`return !!document.querySelector('section[aria-label="书架"]')`);
}

// Steps of the knowledge-base suites: calls into the page library that must succeed, and a
// folder chosen through the picker with pages written into it as the outside agent would.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { callInPage } from "./app.mjs";

export async function call(session, fn, ...args) {
  const answer = await callInPage(session, fn, ...args);
  assert.equal(answer.ok, true, `${fn}: ${answer.error}`);
  return answer.value;
}

export const git = (root, ...args) =>
  execFileSync("git", args, { cwd: root, encoding: "utf8" }).trim();

// Writes the pages into the folder (made under root when missing).
export function writePages(root, pages) {
  for (const [rel, text] of Object.entries(pages)) {
    mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    writeFileSync(path.join(root, rel), text);
  }
}

// The folder "知识库" in the test's home, chosen (and so seeded) through the picker, with
// the pages written after the seed, then loaded by the page.
export async function knowledgeBase(session, dirs, pages) {
  const root = path.join(dirs.home, "知识库");
  mkdirSync(root);
  await call(session, "dialogRespond", root);
  await call(session, "chooseWikiRoot");
  writePages(root, pages);
  await call(session, "wikiLoadRoot");
  return root;
}

// The script that holds once the editing screen's text is saved.
export const saved = `return document.querySelector("[data-save-state]")?.dataset.saveState === "saved"`;

// Polls a check of the files on disk until it gives a truthy value, which it answers.
export async function waitUntil(check, what, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > until) assert.fail(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor, withApp } from "../lib/app.mjs";
import { openShelf } from "../lib/ui.mjs";
import { call, git, knowledgeBase as chosenFolder, waitUntil } from "../lib/wiki.mjs";

const commits = (root) => Number(git(root, "rev-list", "--count", "HEAD"));
const sha256 = (text) => createHash("sha256").update(text, "utf8").digest("hex");

// Polls the index store until check holds for its state.
async function indexState(session, check, what, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const state = await call(session, "wikiIndexState");
    if (check(state)) return state;
    if (Date.now() > until) assert.fail(`${what}: ${JSON.stringify(state)}`);
    await sleep(100);
  }
}

// The shelf shown, which follows the index, over the chosen folder.
async function knowledgeBase(session, dirs, pages) {
  const root = await chosenFolder(session, dirs, pages);
  await openShelf(session);
  return root;
}

const focusWindow = (session) =>
  session.execute(`window.dispatchEvent(new Event("focus")); return null;`);

test("saves typed text, notices an outside edit on focus and reviews it block by block", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const concept = "concepts/利率.md";
    const root = await knowledgeBase(session, dirs, {
      [concept]: "A\n\nB\n\nC\n",
      "questions/宏观/为什么降息.md": "[[利率]]\n",
      "questions/为什么降息.md": "[[利率]] 与 [[questions/宏观/为什么降息]]\n",
    });

    // The shelf follows the index: every page read, links resolved, and first sight of a
    // page counted as an outside edit.
    const first = await indexState(
      session,
      (s) =>
        s.indexedRoot === root && s.pages.length === 3 && Object.keys(s.attribution).length === 3,
      "the first index",
    );
    assert.deepEqual(first.backlinks[concept], [
      "questions/为什么降息.md",
      "questions/宏观/为什么降息.md",
    ]);
    assert.deepEqual(first.attribution[concept], { user: false, ai: true });
    assert.equal(first.reviewStates[concept], "never");

    // Typing: the last text is saved without a commit, and the commit follows. (How long
    // each waits is the autosave's own unit test's.)
    const before = commits(root);
    const editor = await call(session, "wikiEditorOpen", concept);
    for (const text of ["A\n\nB1\n", "A\n\nB12\n", "A\n\nB\n\nC\n\nmine\n"])
      await call(session, "wikiEditorType", editor, text);
    const typed = "A\n\nB\n\nC\n\nmine\n";
    await waitUntil(
      () => readFileSync(path.join(root, concept), "utf8") === typed,
      "the typed text saved",
      60000,
    );
    // Once the save is over, whatever it did is done: it made no commit.
    await waitFor(
      async () => (await call(session, "wikiEditorState", editor)) === "saved",
      "the save over",
    );
    assert.equal(commits(root), before);
    await waitUntil(() => commits(root) > before, "the commit after the save", 60000);
    assert.equal(commits(root), before + 1);
    assert.equal(git(root, "log", "-1", "--format=%s"), `wiki: 更新 ${concept}`);
    const [row] = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
         window.__vantle_e2e.getDatabase().then((db) => db.select(
           "SELECT edited_by_user, edited_by_ai, last_seen_hash FROM wiki_page_state WHERE rel = ?", [arguments[0]]))
           .then(done, (e) => done(String(e)));`,
      concept,
    );
    assert.deepEqual(row, { edited_by_user: 1, edited_by_ai: 1, last_seen_hash: sha256(typed) });

    // The user reviewed the page; then the agent rewrites one block and adds another.
    await call(session, "wikiMarkSeen", concept);
    writeFileSync(path.join(root, concept), "A\n\nX\n\nC\n\nmine\n\nD\n");
    await sleep(2100);
    await focusWindow(session);
    await indexState(session, (s) => s.reviewStates[concept] === "dirty", "the outside edit");
    const changes = await call(session, "wikiReviewChanges", concept);
    assert.deepEqual(
      changes.map((c) => [c.kind, c.oldText ?? null, c.newText ?? null]),
      [
        ["rewritten", "B", "X"],
        ["added", null, "D"],
      ],
    );

    // Keep the new block, undo the rewrite: the file is the accepted text byte for byte,
    // committed at once, and the page is clean again.
    await call(session, "wikiReviewKeep", concept, changes[1].id);
    const left = await call(session, "wikiReviewChanges", concept);
    assert.equal(left.length, 1);
    const beforeUndo = commits(root);
    await call(session, "wikiReviewUndo", concept, left[0].id);
    assert.equal(readFileSync(path.join(root, concept), "utf8"), "A\n\nB\n\nC\n\nmine\n\nD\n");
    assert.equal(commits(root), beforeUndo + 1);
    assert.deepEqual(await call(session, "wikiReviewChanges", concept), []);
    await sleep(2100);
    await focusWindow(session);
    await indexState(
      session,
      (s) => s.reviewStates[concept] === "clean" && s.attribution[concept].user,
      "the settled page",
    );
  });
});

test("a save racing an outside write loses neither side", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    const rel = "concepts/汇率.md";
    const root = await knowledgeBase(session, dirs, { [rel]: "start\n\nsecond\n" });
    await indexState(session, (s) => s.pages.includes(rel), "the index");
    const file = path.join(root, rel);

    const one = await call(session, "wikiEditorOpen", rel);
    const two = await call(session, "wikiEditorOpen", rel);
    await call(session, "wikiEditorType", one, "start mine\n\nsecond\n");
    await call(session, "wikiEditorType", two, "start\n\nsecond two\n");
    // The agent writes while both drafts wait.
    writeFileSync(file, "start\n\nsecond theirs\n");
    // Different blocks: both changes are on disk.
    assert.equal(await call(session, "wikiEditorFlush", one), true);
    assert.equal(readFileSync(file, "utf8"), "start mine\n\nsecond theirs\n");
    // The same block: the file keeps the outside version, the user's waits in the snapshot.
    assert.equal(await call(session, "wikiEditorFlush", two), true);
    assert.equal(readFileSync(file, "utf8"), "start mine\n\nsecond theirs\n");
    assert.equal(await call(session, "wikiEditorState", one), "saved");
    assert.equal(await call(session, "wikiEditorState", two), "saved");
    const changes = await call(session, "wikiReviewChanges", rel);
    assert.deepEqual(
      changes.map((c) => [c.kind, c.oldText ?? null, c.newText ?? null]),
      [["rewritten", "second two", "second theirs"]],
    );
  });
});

import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { freshPageLoad, harness } from "../../test/harness";

const newFolder = () => mkdtempSync(path.join(harness().dirs.root, "kb-"));
const SEEDED = ["CLAUDE.md", "concepts", "entities", "questions", "sources"];

// A fresh page load whose folder picker answers with `picked` (a path or null),
// remembering the picked folder as the shell's dialog does.
async function pageLoad(picked: () => string | null = () => null) {
  await freshPageLoad();
  const shell = await import("@/lib/shell");
  shell.setTransport({
    async call(command, args) {
      if (command !== "plugin:dialog|open") return harness().call(command, args);
      const answer = picked();
      if (answer) await harness().chooseKnowledgeBase(answer);
      return answer;
    },
  });
  const folder = await import("./wiki-folder");
  const { wikiTreeStore } = await import("./wiki-tree-store");
  return { ...folder, store: wikiTreeStore };
}

// Each test is a fresh page load whose first data access migrates a new database, and
// most run git several times: both are slow on a busy disk.
describe("wikiTreeStore", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  it("loads the saved root with its listing and keeps an empty tree without one", async () => {
    const page = await pageLoad();
    const store = page.store;
    await store.getState().loadRoot();
    expect(store.getState()).toMatchObject({ root: null, tree: [], dirty: false });

    const root = newFolder();
    await harness().chooseKnowledgeBase(root);
    await page.seedWiki(root);
    await page.saveWikiRoot(root);
    await store.getState().loadRoot();
    expect(store.getState().root).toBe(root);
    expect(
      store
        .getState()
        .tree.map((e) => e.relPath)
        .sort(),
    ).toEqual(SEEDED);

    // A folder that went away lists as empty; the root stays what was chosen.
    rmSync(root, { recursive: true, force: true });
    await store.getState().refreshTree();
    expect(store.getState()).toMatchObject({ root, tree: [] });
    store.getState().setDirty(true);
    expect(store.getState().dirty).toBe(true);
  });

  it("counts a setting that cannot be read as no folder", async () => {
    const page = await pageLoad();
    page.store.setState({ root: "/was/here" });
    // A folder where the database file belongs: the open fails.
    mkdirSync(path.join(harness().dirs.config, "ostrelume.db"), { recursive: true });
    await page.store.getState().loadRoot();
    expect(page.store.getState()).toMatchObject({ root: null, tree: [] });
  });

  it("replaces the root only when a folder was picked", async () => {
    let answer: string | null = null;
    const page = await pageLoad(() => answer);
    const store = page.store;
    await store.getState().chooseRoot();
    expect(store.getState().root).toBeNull();
    answer = newFolder();
    await store.getState().chooseRoot();
    expect(store.getState().root).toBe(answer);
    expect(
      store
        .getState()
        .tree.map((e) => e.relPath)
        .sort(),
    ).toEqual(SEEDED);
  });

  it("gives back the folder shown before when the chosen one cannot be saved", async () => {
    const answer = newFolder();
    const page = await pageLoad(() => answer);
    page.store.setState({ root: "/was/here" });
    // A folder where the database file belongs: the save fails.
    mkdirSync(path.join(harness().dirs.config, "ostrelume.db"), { recursive: true });
    await expect(page.store.getState().chooseRoot()).rejects.toBeTruthy();
    expect(page.store.getState().root).toBe("/was/here");
  });

  it("drops a listing that arrives after the root changed", async () => {
    const page = await pageLoad();
    const store = page.store;
    const first = newFolder();
    const second = newFolder();
    await harness().chooseKnowledgeBase(first);
    await page.seedWiki(first);
    store.setState({ root: first });
    const pending = store.getState().refreshTree();
    store.setState({ root: second, tree: [] });
    await pending;
    expect(store.getState().tree).toEqual([]);
  });
});

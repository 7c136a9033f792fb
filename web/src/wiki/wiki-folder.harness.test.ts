import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { freshPageLoad, harness } from "../../test/harness";

let folders: string[] = [];
afterEach(() => {
  for (const f of folders) rmSync(f, { recursive: true, force: true });
  folders = [];
});

function newFolder(): string {
  const dir = mkdtempSync(path.join(harness().dirs.root, "kb-"));
  folders.push(dir);
  return dir;
}

// A fresh page load whose folder picker answers with `picked` (a path, a list, or null),
// remembering a picked knowledge-base folder as the shell's dialog does.
async function pageLoad(picked: () => string | string[] | null = () => null) {
  await freshPageLoad();
  const shell = await import("@/lib/shell");
  const opened: unknown[] = [];
  shell.setTransport({
    async call(command, args) {
      if (command === "plugin:dialog|open") {
        opened.push(args);
        const answer = picked();
        const first = Array.isArray(answer) ? answer[0] : answer;
        if (first && (args as { knowledgeBase?: boolean }).knowledgeBase)
          await harness().chooseKnowledgeBase(first);
        return answer;
      }
      return harness().call(command, args);
    },
  });
  const folder = await import("./wiki-folder");
  return { ...folder, opened };
}

const log = (dir: string) =>
  execFileSync("git", ["log", "--format=%s"], { cwd: dir, encoding: "utf8" }).trim();

// Each test is a fresh page load whose first data access migrates a new database, and
// most run git several times: both are slow on a busy disk.
describe("choosing the knowledge-base folder", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  it("saves the picked folder, seeds it and lists it", async () => {
    let dir = "";
    const page = await pageLoad(() => dir);
    dir = newFolder();
    expect(await page.chooseWikiRoot()).toBe(dir);
    expect(page.opened).toEqual([{ directory: true, multiple: false, knowledgeBase: true }]);
    expect(await page.getWikiRoot()).toBe(dir);
    expect(existsSync(path.join(dir, "CLAUDE.md"))).toBe(true);
    expect(log(dir)).toBe("wiki: 初始化知识库骨架");
    const tree = await page.listWikiTree(dir);
    expect(tree.map((e) => e.relPath).sort()).toEqual([
      "CLAUDE.md",
      "concepts",
      "entities",
      "questions",
      "sources",
    ]);
    expect(tree.find((e) => e.relPath === "questions")).toEqual({
      relPath: "questions",
      name: "questions",
      isDir: true,
      mtimeMs: null,
    });
  });

  it("takes the first of a list and leaves everything as it was when cancelled", async () => {
    let answer: string | string[] | null = null;
    const page = await pageLoad(() => answer);
    const first = newFolder();
    answer = [first, newFolder()];
    expect(await page.chooseWikiRoot()).toBe(first);
    answer = null;
    expect(await page.chooseWikiRoot()).toBeNull();
    answer = [];
    expect(await page.chooseWikiRoot()).toBeNull();
    expect(await page.getWikiRoot()).toBe(first);
  });

  it("keeps the setting when the seed fails and passes the seed's text on", async () => {
    let dir = "";
    const page = await pageLoad(() => dir);
    dir = newFolder();
    writeFileSync(path.join(dir, "questions"), "a file where a folder belongs");
    await expect(page.chooseWikiRoot()).rejects.toBe("创建 questions 失败: File exists");
    expect(await page.getWikiRoot()).toBe(dir);
  });
});

describe("pages through the wrappers", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  it("writes, reads, creates, deletes and commits pages, and reads images as data addresses", async () => {
    const page = await pageLoad();
    const root = newFolder();
    await harness().chooseKnowledgeBase(root);
    await page.seedWiki(root);
    await page.createWikiFile(root, "questions/为什么要复习.md", "# 为什么要复习\n");
    await page.writeWikiFile(root, "questions/为什么要复习.md", "# 改过\n", { commit: false });
    expect(await page.readWikiFile(root, "questions/为什么要复习.md")).toBe("# 改过\n");
    await page.commitWiki(root, "questions/为什么要复习.md");
    await expect(page.createWikiFile(root, "questions/为什么要复习.md", "x")).rejects.toBe(
      "questions/为什么要复习.md 已存在",
    );
    await page.deleteWikiFile(root, "questions/为什么要复习.md");
    expect(log(root).split("\n")).toEqual([
      "wiki: 删除 questions/为什么要复习.md",
      "wiki: 更新 questions/为什么要复习.md",
      "wiki: 新建 questions/为什么要复习.md",
      "wiki: 初始化知识库骨架",
    ]);
    mkdirSync(path.join(root, "assets"));
    writeFileSync(path.join(root, "assets/p.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47]));
    expect(await page.readWikiImage(root, "assets/p.png")).toBe("data:image/png;base64,iVBORw==");
    expect(readFileSync(path.join(root, "CLAUDE.md"), "utf8")).toContain(
      "# Wiki 维护规范（schema 层）",
    );
  });
});

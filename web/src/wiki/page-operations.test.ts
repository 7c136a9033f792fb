import { beforeEach, describe, expect, it, vi } from "vitest";
import { parseTopicDocument } from "./page/topic-document";
import {
  checkTopicTitle,
  createTopic,
  newQuestionMarkdown,
  outputTitleError,
  renameOutputDocument,
  setTopicStatus,
} from "./page-operations";

const files = new Map<string, string>();
const calls: string[] = [];

vi.mock("./wiki-folder", () => ({
  seedWiki: vi.fn(async () => {}),
  readWikiFile: vi.fn(async (_root: string, rel: string) => {
    const text = files.get(rel);
    if (text === undefined) throw new Error(`${rel} 不存在`);
    return text;
  }),
  createWikiFile: vi.fn(async (_root: string, rel: string, text: string) => {
    calls.push(`create ${rel}`);
    if (files.has(rel)) throw new Error(`${rel} 已存在`);
    files.set(rel, text);
  }),
  writeWikiFile: vi.fn(async (_root: string, rel: string, text: string) => {
    calls.push(`write ${rel}`);
    files.set(rel, text);
  }),
  deleteWikiFile: vi.fn(async (_root: string, rel: string) => {
    calls.push(`delete ${rel}`);
    if (rel.includes("锁定")) throw new Error("Permission denied");
    files.delete(rel);
  }),
}));

// The edit record has its own tests; here only the write it wraps matters.
vi.mock("./review/page-records", () => ({
  writeAndRecord: (_r: string, _rel: string, _t: string, write: () => Promise<void>) => write(),
}));

beforeEach(() => {
  files.clear();
  calls.length = 0;
});

const TITLE_REFUSED = '标题不能包含 / \\ : * ? " < > | ，也不能以 . 开头';

describe("topic titles", () => {
  it.each([
    ["a/b", TITLE_REFUSED],
    ["a\\b", TITLE_REFUSED],
    ['说"明"', TITLE_REFUSED],
    ["为什么?", TITLE_REFUSED],
    [".x", TITLE_REFUSED],
    ["  .x", TITLE_REFUSED],
    ["  理解利率 ", null],
    ["a.b", null],
  ])("%j", (title, error) => {
    const checked = checkTopicTitle(title);
    if (error === null) expect(checked).toEqual({ title: title.trim() });
    else expect(checked).toEqual({ error });
  });

  it.each([
    ["", "标题不能为空"],
    ["季度|复盘", '标题不能包含 / \\ : * ? " < > |'],
    [".草稿", "标题不能以 . 开头"],
    ["季度复盘", null],
  ])("output title %j", (title, error) => {
    expect(outputTitleError(title)).toBe(error);
  });
});

describe("topic files", () => {
  it("creates the topic document from the template, and never over an existing page", async () => {
    expect(newQuestionMarkdown("部分回答", "2026-03-04")).toBe(
      "---\nstatus: 部分回答\ncreated_at: 2026-03-04\nbook_ids: []\nrelations:\n  parent: []\n" +
        "  children: []\n  related: []\n  depends_on: []\n  conflicts_with: []\n---\n\n",
    );
    const rel = await createTopic("/kb", "理解利率", "未解答");
    expect(rel).toBe("questions/理解利率.md");
    const document = parseTopicDocument(files.get(rel)!)!;
    expect(document.head).toMatch(
      /^---\nstatus: 未解答\ncreated_at: \d{4}-\d\d-\d\d\nbook_ids: \[\]\n/,
    );
    expect(document.head.endsWith("conflicts_with: []\n---\n\n")).toBe(true);
    await expect(createTopic("/kb", "理解利率", "已回答")).rejects.toThrow(
      "questions/理解利率.md 已存在",
    );
    expect(parseTopicDocument(files.get(rel)!)!.head).toBe(document.head);
  });

  it("changes only the status line of the head", async () => {
    const rel = await createTopic("/kb", "理解利率", "未解答");
    const before = files.get(rel)!;
    await setTopicStatus("/kb", rel, "已回答");
    const after = files.get(rel)!;
    expect(after).toBe(before.replace("status: 未解答", "status: 已回答"));
  });
});

describe("renaming an output document", () => {
  it("copies the text to the new name and removes the old one", async () => {
    files.set("输出/草稿.md", "# 报告\n");
    expect(await renameOutputDocument("/kb", "输出/草稿.md", "季度复盘")).toBe("输出/季度复盘.md");
    expect([...files]).toEqual([["输出/季度复盘.md", "# 报告\n"]]);
  });

  it("leaves both documents as they were when the new name is taken", async () => {
    files.set("输出/草稿.md", "a\n");
    files.set("输出/复盘.md", "b\n");
    await expect(renameOutputDocument("/kb", "输出/草稿.md", "复盘")).rejects.toThrow("已存在");
    expect(Object.fromEntries(files)).toEqual({ "输出/草稿.md": "a\n", "输出/复盘.md": "b\n" });
  });

  it("takes the copy back when the old name cannot be removed", async () => {
    files.set("输出/锁定.md", "a\n");
    await expect(renameOutputDocument("/kb", "输出/锁定.md", "新名")).rejects.toThrow(
      "Permission denied",
    );
    expect(calls).toEqual(["create 输出/新名.md", "delete 输出/锁定.md", "delete 输出/新名.md"]);
    expect(Object.fromEntries(files)).toEqual({ "输出/锁定.md": "a\n" });
  });
});

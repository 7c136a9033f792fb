import { describe, expect, it } from "vitest";
import type { DocNode } from "./page-markdown/document";
import {
  autosaveEnabled,
  cleanBookIds,
  focusRereadDue,
  fullTextOf,
  settleSave,
  type LoadedPage,
  type RereadInput,
} from "./page-edit-rules";
import { emptyMaterialsTree, type MaterialsTree } from "./page/materials-tree";
import { splitPageText } from "./page/page-text";
import { serializeTopicDocument, toTopicDocument } from "./page/topic-document";
import { SAVE_STATE_LABELS } from "./page-save";

const markdownPage = (content: string): LoadedPage => ({
  key: "k",
  content,
  parts: splitPageText(content),
  topic: null,
  wasMarkdown: true,
});
const questionPage = (content: string): LoadedPage => ({
  key: "k",
  content,
  parts: null,
  topic: toTopicDocument(content),
  wasMarkdown: !content.trimStart().startsWith("{"),
});
const edited = (patch: Partial<Parameters<typeof fullTextOf>[1]> = {}) => ({
  draft: "",
  document: null,
  headOverride: null,
  materialsOverride: null,
  ...patch,
});
const paragraph = (text: string): DocNode => ({
  type: "doc",
  content: [{ type: "paragraph", content: [{ type: "text", text }] }],
});
const folders: MaterialsTree = {
  ...emptyMaterialsTree(),
  folders: [{ id: "f1", name: "甲", parentId: null }],
};

describe("page edit rules", () => {
  it("labels the save states", () => {
    expect(SAVE_STATE_LABELS).toEqual({
      saved: "已保存",
      pending: "未保存",
      saving: "保存中",
      error: "保存失败",
    });
  });

  it.each<[string, LoadedPage, ReturnType<typeof edited>, string]>([
    [
      "a Markdown body keeps head and closing blank lines",
      markdownPage("---\na: 1\n---\nold\n\n"),
      edited({ draft: "new  \n" }),
      "---\na: 1\n---\nnew\n\n",
    ],
    [
      "CRLF pages keep their line ends",
      markdownPage("x\r\ny\r\n"),
      edited({ draft: "x\ny\nz" }),
      "x\r\ny\r\nz\r\n",
    ],
    [
      "a head override replaces the head",
      markdownPage("---\nbook_ids: []\n---\nbody\n"),
      edited({ draft: "body", headOverride: "---\nbook_ids: [b1]\n---\n" }),
      "---\nbook_ids: [b1]\n---\nbody\n",
    ],
  ])("full text: %s", (_name, page, edit, expected) => {
    expect(fullTextOf(page, edit)).toBe(expected);
  });

  it("writes a question page as its topic document, folders only when changed", () => {
    const page = questionPage("---\nstatus: 未解答\n---\n旧\n");
    const doc = paragraph("新");
    const text = fullTextOf(page, edited({ document: doc }));
    expect(JSON.parse(text)).toMatchObject({
      format: "reading-topic",
      head: "---\nstatus: 未解答\n---\n",
      doc,
    });
    expect(text.endsWith("}\n")).toBe(true);
    expect(JSON.parse(text).materials).toBeUndefined();
    const withFolders = JSON.parse(
      fullTextOf(page, edited({ document: doc, materialsOverride: folders })),
    );
    expect(withFolders.materials).toEqual(folders);
  });

  it.each<[boolean, string | null, "never" | "clean" | "dirty" | null, boolean]>([
    [true, null, null, true],
    [true, null, "clean", true],
    [true, null, "dirty", false],
    [true, "读取失败", null, false],
    [false, null, null, false],
  ])("autosave (loaded %s, error %s, review %s) is %s", (loaded, error, review, expected) => {
    expect(autosaveEnabled(loaded, error, review)).toBe(expected);
  });

  const due: RereadInput = {
    root: "/r",
    loaded: true,
    unsaved: false,
    saveState: "saved",
    now: 5000,
    lastReread: 2000,
  };
  it.each<[string, Partial<RereadInput>, boolean]>([
    ["a saved page 3 s after the last read", {}, true],
    ["exactly 2 s after", { lastReread: 3000 }, true],
    ["under 2 s after", { lastReread: 3500 }, false],
    ["with unsaved text", { unsaved: true }, false],
    ["while a save is pending", { saveState: "pending" }, false],
    ["after a failed save", { saveState: "error" }, false],
    ["without a folder", { root: null }, false],
    ["before the page loaded", { loaded: false }, false],
  ])("focus re-read: %s", (_name, patch, expected) => {
    expect(focusRereadDue({ ...due, ...patch })).toBe(expected);
  });

  it("settles a save: the base moves and overrides the text holds are dropped", () => {
    const page = markdownPage("---\nbook_ids: []\n---\nbody\n");
    const head = "---\nbook_ids: [b1]\n---\n";
    const saved = settleSave(
      page,
      `${head}body\n`,
      { headOverride: head, materialsOverride: null },
      "clean",
      true,
    );
    expect(saved.page.content).toBe(`${head}body\n`);
    expect(saved.page.parts!.head).toBe(head);
    expect(saved).toMatchObject({
      dropHeadOverride: true,
      dropMaterialsOverride: false,
      noteUserSave: true,
    });
    const other = settleSave(
      page,
      "---\nbook_ids: [b2]\n---\nbody\n",
      { headOverride: head, materialsOverride: null },
      "clean",
      true,
    );
    expect(other.dropHeadOverride).toBe(false);
  });

  it.each<[string, "never" | "clean" | "dirty" | null, boolean, boolean, boolean]>([
    ["the user's save with a snapshot", "clean", true, false, true],
    ["no snapshot yet", "never", false, false, false],
    ["a page under review", "dirty", true, false, false],
    ["the conversion of a Markdown question page", "clean", true, true, false],
  ])("review hand-off: %s", (_name, review, hasSnapshot, conversion, expected) => {
    const page = questionPage("---\nstatus: 未解答\n---\n正文\n");
    const text = conversion
      ? serializeTopicDocument(toTopicDocument(page.content))
      : fullTextOf(page, edited({ document: paragraph("改过") }));
    expect(
      settleSave(page, text, { headOverride: null, materialsOverride: null }, review, hasSnapshot)
        .noteUserSave,
    ).toBe(expected);
  });

  it("drops the folders override once the saved document holds it", () => {
    const page = questionPage("正文\n");
    const text = fullTextOf(page, edited({ document: paragraph("x"), materialsOverride: folders }));
    const saved = settleSave(
      page,
      text,
      { headOverride: null, materialsOverride: folders },
      null,
      false,
    );
    expect(saved.dropMaterialsOverride).toBe(true);
    expect(saved.page.topic!.materials).toEqual(folders);
  });

  it("cleans book lists", () => {
    expect(cleanBookIds([" b1 ", "", "b2", "b1", "  "])).toEqual(["b1", "b2"]);
  });
});

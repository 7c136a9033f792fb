import { describe, expect, it } from "vitest";
import {
  emptyMaterialsTree,
  removeMaterialsFolder,
  upsertMaterialsFolder,
} from "../page/materials-tree";
import { buildPageNameMap } from "./page-names";
import { buildPageRecord } from "./page-record";
import { buildWikiIndex } from "./wiki-index";
import { bookGroupKey, dropMove, folderOfRow, materialRows, moveRow } from "./materials-rows";

const TOPIC = "questions/利率.md";
const index = buildWikiIndex(
  Object.entries({
    [TOPIC]: "---\nbook_ids: [b1, gone]\n---\n[[Reading notes]] [[利率概念]] [[独立]] [[book:b2]]",
    "sources/Reading notes.md": "---\nbook_id: b1\n---\n[[利率概念]]",
    "concepts/利率概念.md": "",
    "concepts/独立.md": "",
  }).map(([rel, text]) => buildPageRecord(rel, text, 1)),
);
const names = buildPageNameMap(index);
const library = [
  { id: "b1", title: "货币银行学" },
  { id: "b2", title: "散文" },
];
const rows = materialRows(index.byRel.get(TOPIC)!, ["b1", "gone"], index, names, library);
const row = (key: string) => rows.find((r) => r.key === key)!;

let tree = emptyMaterialsTree();
tree = upsertMaterialsFolder(tree, { id: "f1", name: "第一章", parentId: null });
tree = upsertMaterialsFolder(tree, { id: "f2", name: "小节", parentId: "f1" });
tree = upsertMaterialsFolder(tree, { id: "f3", name: "其他", parentId: null });
const folders = (t: typeof tree) => Object.fromEntries(rows.map((r) => [r.key, folderOfRow(t, r)]));

describe("material rows", () => {
  it("lists the topic's books and linked pages, each page under the book it belongs to", () => {
    expect(rows.map((r) => [r.key, r.group, r.title])).toEqual([
      ["book:b1", "b1", "货币银行学"],
      ["book:gone", "gone", "原书已不可用（gone）"],
      ["book:b2", "b2", "散文"],
      ["wiki:sources/Reading notes.md", "b1", "Reading notes"],
      ["wiki:concepts/利率概念.md", "b1", "利率概念"],
      ["wiki:concepts/独立.md", null, "独立"],
    ]);
  });

  it("moves a book row with its group; a page of the group moved alone gets its own place", () => {
    const withBook = moveRow(tree, rows, row("book:b1"), "f1");
    expect(folders(withBook)).toMatchObject({
      "book:b1": "f1",
      "wiki:sources/Reading notes.md": "f1",
      "wiki:concepts/利率概念.md": "f1",
      "wiki:concepts/独立.md": null,
    });
    const onePage = moveRow(withBook, rows, row("wiki:concepts/利率概念.md"), "f3");
    expect(folders(onePage)).toMatchObject({
      "book:b1": "f1",
      "wiki:sources/Reading notes.md": "f1",
      "wiki:concepts/利率概念.md": "f3",
    });
  });

  it("lifts a deleted folder's sub-folder and rows one level", () => {
    let t = moveRow(tree, rows, row("wiki:concepts/独立.md"), "f2");
    t = moveRow(t, rows, row("book:b2"), "f2");
    t = removeMaterialsFolder(t, "f2");
    expect(t.folders.map((f) => [f.id, f.parentId])).toEqual([
      ["f1", null],
      ["f3", null],
    ]);
    expect(folders(t)).toMatchObject({ "wiki:concepts/独立.md": "f1", "book:b2": "f1" });
  });

  it.each([
    [
      "a folder into its own sub-folder",
      "folder:f1",
      "f2",
      { error: "不能将文件夹移入自身或子文件夹" },
    ],
    ["a folder onto itself", "folder:f1", "f1", { error: "不能将文件夹移入自身或子文件夹" }],
    ["a folder where it already is", "folder:f2", "f1", null],
    ["a row where it already is", "wiki:concepts/独立.md", null, null],
    ["a row that is not there", "wiki:nothing.md", "f1", null],
    ["into a folder that is gone", "wiki:concepts/独立.md", "zz", { error: "目标文件夹不存在" }],
    ["an empty book group", bookGroupKey("f1", "b1"), null, null],
  ])("drops %s", (_name, key, destination, expected) => {
    expect(dropMove(tree, rows, key, destination)).toEqual(expected);
  });

  it("drops a book group and a folder where they are asked to go", () => {
    const moved = dropMove(tree, rows, bookGroupKey(null, "b1"), "f3");
    expect(moved && "tree" in moved && folders(moved.tree)).toMatchObject({
      "book:b1": "f3",
      "wiki:concepts/利率概念.md": "f3",
      "book:b2": null,
    });
    const folder = dropMove(tree, rows, "folder:f2", null);
    expect(
      folder && "tree" in folder && folder.tree.folders.find((f) => f.id === "f2")?.parentId,
    ).toBe(null);
  });

  it("refuses a second folder of the same name beside another", () => {
    expect(() => upsertMaterialsFolder(tree, { id: "f4", name: "其他", parentId: null })).toThrow(
      "此位置已有同名文件夹",
    );
    const same = upsertMaterialsFolder(tree, { id: "f4", name: "小节", parentId: null });
    expect(dropMove(same, rows, "folder:f4", "f1")).toEqual({ error: "此位置已有同名文件夹" });
  });
});

import { describe, expect, test } from "vitest";
import {
  emptyMaterialsTree,
  placeMaterials,
  removeMaterialsFolder,
  upsertMaterialsFolder,
  validateMaterialsTree,
  type MaterialsTree,
} from "./materials-tree";

const tree: MaterialsTree = {
  folders: [
    { id: "a", name: "甲", parentId: null },
    { id: "b", name: "乙", parentId: "a" },
    { id: "c", name: "丙", parentId: "b" },
  ],
  placements: { "book:1": "b", "wiki:sources/x.md": "a", "book:2": null },
};

describe("validateMaterialsTree", () => {
  const broken = (change: Partial<MaterialsTree> | unknown) => ({ ...tree, ...(change as object) });
  test.each([
    [null, "主题资料文件夹格式不受支持"],
    [broken({ folders: {} }), "主题资料文件夹格式不受支持"],
    [broken({ placements: [] }), "主题资料文件夹格式不受支持"],
    [broken({ folders: [{ id: "", name: "x", parentId: null }] }), "主题资料文件夹格式不受支持"],
    [
      broken({ folders: [...tree.folders, { id: "a", name: "x", parentId: null }] }),
      "主题资料文件夹格式不受支持",
    ],
    [broken({ folders: [{ id: "x", name: "  ", parentId: null }] }), "主题资料文件夹格式不受支持"],
    [broken({ folders: [{ id: "x", name: "x", parentId: 3 }] }), "主题资料文件夹格式不受支持"],
    [
      broken({ folders: [{ id: "x", name: "x", parentId: "nope" }], placements: {} }),
      "目标文件夹不存在",
    ],
    [
      broken({
        folders: [
          { id: "x", name: "x", parentId: "y" },
          { id: "y", name: "y", parentId: "x" },
        ],
        placements: {},
      }),
      "不能将文件夹移入自身或子文件夹",
    ],
    [broken({ placements: { "book:1": "gone" } }), "资料所在文件夹不存在"],
  ])("%#", (value, message) => {
    expect(() => validateMaterialsTree(value)).toThrow(message);
  });

  test("a sound tree passes", () => {
    expect(validateMaterialsTree(tree)).toBe(tree);
    expect(validateMaterialsTree(emptyMaterialsTree())).toEqual({ folders: [], placements: {} });
  });
});

describe("folder operations", () => {
  test("upsert trims the name, refuses a twin beside it and a move into its own child", () => {
    expect(
      upsertMaterialsFolder(tree, { id: "d", name: " 丁 ", parentId: "a" }).folders.at(-1),
    ).toEqual({
      id: "d",
      name: "丁",
      parentId: "a",
    });
    expect(() => upsertMaterialsFolder(tree, { id: "d", name: " ", parentId: null })).toThrow(
      "请输入文件夹名称",
    );
    expect(() => upsertMaterialsFolder(tree, { id: "d", name: "乙", parentId: "a" })).toThrow(
      "此位置已有同名文件夹",
    );
    expect(() => upsertMaterialsFolder(tree, { id: "a", name: "甲", parentId: "c" })).toThrow(
      "不能将文件夹移入自身或子文件夹",
    );
    expect(
      upsertMaterialsFolder(tree, { id: "b", name: "乙二", parentId: "a" }).folders[1]!.name,
    ).toBe("乙二");
  });

  test("place", () => {
    expect(placeMaterials(tree, ["book:2", "book:3"], "c").placements).toMatchObject({
      "book:2": "c",
      "book:3": "c",
    });
    expect(() => placeMaterials(tree, ["book:2"], "gone")).toThrow("目标文件夹不存在");
  });

  test("removing a folder moves its sub-folders and materials one level up", () => {
    expect(removeMaterialsFolder(tree, "b")).toEqual({
      folders: [
        { id: "a", name: "甲", parentId: null },
        { id: "c", name: "丙", parentId: "a" },
      ],
      placements: { "book:1": "a", "wiki:sources/x.md": "a", "book:2": null },
    });
    expect(removeMaterialsFolder(tree, "unknown")).toEqual(tree);
  });
});

import { describe, expect, it } from "vitest";
import { filterSlashItems, slashItems } from "./slash-items";

const ids = (query: string, kind: "wiki" | "output", topic = false) =>
  filterSlashItems(query, kind, topic).map((item) => item.id);

describe("the / menu's entries for a query", () => {
  it("puts entries whose title or keyword starts with the query before those that contain it", () => {
    expect(ids("h", "output")).toEqual([
      "heading1",
      "heading2",
      "heading3",
      "horizontalRule",
      "mathBlock",
    ]);
    expect(ids("h", "wiki")).toEqual(["heading2", "heading3", "horizontalRule", "mathBlock"]);
  });

  it.each([
    ["", "wiki", false, slashItems.filter((i) => !i.kinds && !i.topicOnly).map((i) => i.id)],
    ["  ", "output", true, slashItems.map((i) => i.id)],
    ["模块", "wiki", false, []],
    ["模块", "wiki", true, ["interactiveModule"]],
    ["QUOTE", "wiki", false, ["blockquote"]],
    ["QUOTE", "output", false, ["blockquote", "citeParagraph"]],
    ["标题", "output", false, ["heading1", "heading2", "heading3"]],
    ["zzz", "wiki", false, []],
  ] as const)("query %j in a %s editor (topic mode %s)", (query, kind, topic, expected) => {
    expect(ids(query, kind, topic)).toEqual(expected);
  });
});

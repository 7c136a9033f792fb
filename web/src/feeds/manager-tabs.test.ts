// The catalogue's shape and the manager's search rules, against the real catalogue.
import { describe, expect, it } from "vitest";
import { FEED_CATALOGUE } from "./catalogue";
import { managerTabs, MY_IMPORTS, tabForSearch } from "./manager-tabs";
import { feedRecord } from "../../test/feeds";

const feed = (title: string, url: string) => feedRecord({ title, url });

describe("the built-in catalogue", () => {
  const entries = FEED_CATALOGUE.categories.flatMap((c) => c.feeds);

  it("holds its seven categories with their sizes and languages", () => {
    expect(
      FEED_CATALOGUE.categories.map((c) => [
        c.id,
        c.feeds.length,
        c.feeds.filter((f) => f.lang === "zh").length,
      ]),
    ).toEqual([
      ["ai-labs", 18, 0],
      ["ai-newsletters", 18, 0],
      ["people", 35, 0],
      ["engineering", 25, 0],
      ["business", 7, 0],
      ["zh", 19, 19],
      ["media", 6, 2],
    ]);
  });

  it("lists each address once, every one fetchable, with short descriptions", () => {
    expect(new Set(entries.map((e) => e.url)).size).toBe(128);
    expect(entries.filter((e) => !e.url.startsWith("https://"))).toEqual([]);
    expect(entries.filter((e) => [...e.desc].length > 36)).toEqual([]);
    expect(entries.filter((e) => e.desc.includes("社区维护镜像"))).toHaveLength(13);
  });
});

describe("manager search", () => {
  const second = FEED_CATALOGUE.categories[1]!;
  const onlyInSecond = second.feeds[0]!.title;
  const mine = [feed("Harbour notes", "https://harbour.example/feed")];

  it("counts matches per tab by title, description or address, case-insensitively", () => {
    const hits = (q: string) => managerTabs(mine, q).map((t) => t.hits);
    expect(hits("")[0]).toBe(1);
    expect(hits("HARBOUR.EXAMPLE")).toEqual([1, 0, 0, 0, 0, 0, 0, 0]);
    expect(hits("阮一峰")[6]).toBe(1);
  });

  it("moves off an emptied tab to my imports, else the first category with matches", () => {
    expect(tabForSearch("ai-labs", mine, onlyInSecond)).toBe(second.id);
    expect(tabForSearch("people", mine, "harbour")).toBe(MY_IMPORTS);
    // A tab with matches, an empty search or a search without matches keeps the tab.
    expect(tabForSearch(second.id, mine, onlyInSecond)).toBe(second.id);
    expect(tabForSearch("people", mine, "")).toBe("people");
    expect(tabForSearch("people", mine, "zzzz-nothing")).toBe("people");
  });
});

import { describe, expect, it } from "vitest";
import type { PageType } from "../page/page-type";
import { buildPageNameMap, findPageByRel, resolveLinkTarget } from "./page-names";

const page = (rel: string, type: PageType) => ({
  rel,
  type,
  title: rel.split("/").at(-1)!.replace(/\.md$/, ""),
});
const pages = [
  page("entities/利率.md", "entity"),
  page("concepts/利率.md", "concept"),
  page("questions/为什么.md", "question"),
];
const names = buildPageNameMap({ byRel: new Map(pages.map((p) => [p.rel, p])) });

describe("resolving link targets with the page-name map", () => {
  it.each([
    ["利率", "concept", "concepts/利率.md"],
    ["利率", "entity", "entities/利率.md"],
    ["利率", "question", "concepts/利率.md"],
    ["entities/利率", "concept", "entities/利率.md"],
    ["entities/利率.md", "concept", "entities/利率.md"],
    ["questions/为什么#^ab12cd", null, "questions/为什么.md"],
    ["不存在", "concept", null],
    ["concepts/不存在", "concept", null],
  ] as const)("%s from a %s page", (target, fromType, rel) => {
    expect(resolveLinkTarget(names, target, fromType)?.rel ?? null).toBe(rel);
  });

  it("finds a page by its exact path", () => {
    expect(findPageByRel(names, "entities/利率.md")?.type).toBe("entity");
    expect(findPageByRel(names, "entities/利率")).toBeNull();
  });
});

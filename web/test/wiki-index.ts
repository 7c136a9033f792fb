// Two indexes compared whole: their content, and the order of every map and list in them.
import { expect } from "vitest";
import type { WikiIndex } from "@/wiki/index/wiki-index";

export function expectSameIndex(actual: WikiIndex, expected: WikiIndex): void {
  expect(actual).toEqual(expected);
  expect([...actual.byRel.keys()]).toEqual([...expected.byRel.keys()]);
  expect([...actual.backlinks.keys()]).toEqual([...expected.backlinks.keys()]);
  expect([...actual.bookIdToSources.keys()]).toEqual([...expected.bookIdToSources.keys()]);
  for (const [type, pages] of Object.entries(actual.byType)) {
    const rels = pages.map((p) => p.rel);
    expect(rels).toEqual(expected.byType[type as keyof WikiIndex["byType"]].map((p) => p.rel));
    // A page's entry in its type's list is its entry in the index itself.
    for (const page of pages) expect(actual.byRel.get(page.rel)).toBe(page);
  }
}

import { describe, expect, it } from "vitest";
import { buildPageRecord } from "./page-record";
import { buildPageNameMap } from "./page-names";
import {
  conflictPagesOf,
  createdDateLabel,
  mergedFromOf,
  pagesByStatus,
  relatedConceptsOf,
  relatedPagesOfBook,
  updatedDateLabel,
} from "./queries";
import { buildWikiIndex } from "./wiki-index";

const index = buildWikiIndex(
  Object.entries({
    "sources/书.md": "---\nbook_id: b1\nrelations:\n  related: [实体甲]\n---\n[[概念甲]]",
    "sources/书二.md": "---\nbook_id: b1\n---\n",
    "concepts/概念甲.md": "---\nmerged_from: [旧概念, 实体甲]\n---\n[[概念乙]]",
    "concepts/概念乙.md": "---\nrelations:\n  conflicts_with: [概念甲]\n---\n[[概念甲]]",
    "concepts/概念丙.md": "[[书]]",
    "entities/实体甲.md": "",
    "questions/q.md": "---\nstatus: 已回答\n---\n[[书]]",
    "questions/r.md": "",
  }).map(([rel, text]) => buildPageRecord(rel, text, 1)),
);
const names = buildPageNameMap(index);
const page = (rel: string) => index.byRel.get(rel)!;
const rels = (pages: { rel: string }[]) => pages.map((p) => p.rel);

describe("queries", () => {
  it("gathers a book's sources with the concepts and entities next to them", () => {
    const groups = relatedPagesOfBook(index, "b1");
    expect(groups.map((g) => [g.label, rels(g.pages)])).toEqual([
      ["来源笔记", ["sources/书.md", "sources/书二.md"]],
      ["概念", ["concepts/概念甲.md", "concepts/概念丙.md"]],
      ["实体", ["entities/实体甲.md"]],
    ]);
    expect(relatedPagesOfBook(index, "none").every((g) => g.pages.length === 0)).toBe(true);
  });

  it("makes one declared conflict mutual", () => {
    expect(rels(conflictPagesOf(page("concepts/概念甲.md"), index, names))).toEqual([
      "concepts/概念乙.md",
    ]);
    expect(rels(conflictPagesOf(page("concepts/概念乙.md"), index, names))).toEqual([
      "concepts/概念甲.md",
    ]);
  });

  it("lists related concepts without the page itself, and merged pages with what they resolve to", () => {
    expect(rels(relatedConceptsOf(page("concepts/概念甲.md"), index, names))).toEqual([
      "concepts/概念乙.md",
    ]);
    expect(
      mergedFromOf(page("concepts/概念甲.md"), names).map((m) => [m.name, m.page?.rel ?? null]),
    ).toEqual([
      ["旧概念", null],
      ["实体甲", "entities/实体甲.md"],
    ]);
  });

  it("groups topics by status in a fixed order", () => {
    expect(pagesByStatus(index.byType.question).map((g) => [g.status, rels(g.pages)])).toEqual([
      ["未解答", ["questions/r.md"]],
      ["部分回答", []],
      ["已回答", ["questions/q.md"]],
    ]);
  });

  it.each([
    ["2026-08-30", "8月30日"],
    ["  2026/1/5 10:00", "1月5日"],
    ["2026-13-01", null],
    ["2026-00-10", null],
    ["2026-02-32", null],
    ["26-02-03", null],
    [null, null],
  ])("created label of %s", (text, label) => {
    expect(createdDateLabel(text)).toBe(label);
  });

  it("labels a modification time by its local day, and nothing for a missing one", () => {
    expect(updatedDateLabel(new Date(2026, 7, 30, 12).getTime())).toBe("8月30日");
    for (const value of [null, 0, -5, Number.NaN, Infinity])
      expect(updatedDateLabel(value)).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import type { TocEntry } from "@/library/types";
import { findActiveTocHref, findActiveTocLabel, tocHrefMatches } from "./toc";

const entry = (label: string, href: string, subitems: TocEntry[] = []): TocEntry => ({
  id: label,
  label,
  href,
  subitems,
});

describe("the active table-of-contents entry", () => {
  it.each<[string, string, boolean]>([
    ["ch1.xhtml", "ch1.xhtml", true],
    ["ch1.xhtml#s2", "ch1.xhtml", true],
    ["Text/ch1.xhtml", "OEBPS/Text/ch1.xhtml", true],
    ["OEBPS/Text/ch1.xhtml#top", "Text/ch1.xhtml", true],
    ["ch1.xhtml", "xch1.xhtml", false],
    ["ch1.xhtml", "ch10.xhtml", false],
    ["#note", "ch1.xhtml", false],
    ["", "", true],
  ])("%s and %s match: %s", (a, b, matches) => {
    expect(tocHrefMatches(a, b)).toBe(matches);
  });

  const toc = [
    entry("封面", "cover.xhtml"),
    entry("第一部", "part1.xhtml", [
      entry("第一章", "Text/ch1.xhtml#c1"),
      entry("第一章续", "Text/ch1.xhtml#c2"),
    ]),
    entry("第二章", "Text/ch2.xhtml"),
  ];

  it.each<[string, string | null, string]>([
    ["OEBPS/Text/ch1.xhtml", "Text/ch1.xhtml#c1", "第一章"],
    ["Text/ch2.xhtml", "Text/ch2.xhtml", "第二章"],
    ["part1.xhtml", "part1.xhtml", "第一部"],
    ["appendix.xhtml", null, ""],
  ])("walks depth-first: %s is in %s", (location, href, label) => {
    expect(findActiveTocHref(toc, location)).toBe(href);
    expect(findActiveTocLabel(toc, location)).toBe(label);
  });

  it("finds nothing without a table of contents", () => {
    expect(findActiveTocHref(undefined, "ch1.xhtml")).toBeNull();
    expect(findActiveTocLabel([], "ch1.xhtml")).toBe("");
  });
});

import { describe, expect, it } from "vitest";
import { hrefBasename } from "./href-basename";

describe("hrefBasename", () => {
  it.each<[string | undefined | null, string]>([
    [undefined, ""],
    [null, ""],
    ["", ""],
    ["chapter1.xhtml", "chapter1.xhtml"],
    ["OEBPS/Text/ch02.xhtml#sec-3", "ch02.xhtml"],
    ["../Text/ch03.xhtml?x=1#a", "ch03.xhtml"],
    ["a/b#c/d.xhtml", "b"],
    ["a/b?c/d#e", "b"],
    ["OEBPS/Text/", ""],
  ])("%j gives %j", (href, expected) => {
    expect(hrefBasename(href)).toBe(expected);
  });
});

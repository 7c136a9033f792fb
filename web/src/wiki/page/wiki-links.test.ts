import { describe, expect, test } from "vitest";
import { parsePageMarkdown } from "../page-markdown/markdown-parse";
import {
  bookIdOfTarget,
  bookIdsOfTargets,
  extractLinkNames,
  linkTargetName,
  linkTargetPath,
  parseWikiLink,
  referenceBooksOf,
} from "./wiki-links";

test.each([
  ["[[b#^abc1|见此]]", { target: "b", alias: "见此", blockId: "abc1" }],
  ["[[b#^ABC]]", { target: "b", alias: null, blockId: null }],
  ["[[a|b|c]]", { target: "a", alias: "b|c", blockId: null }],
  ["[[ 页 ]]", { target: "页", alias: null, blockId: null }],
  ["[[book:9f]]", { target: "book:9f", alias: null, blockId: null }],
])("parseWikiLink(%j)", (raw, parts) => {
  expect(parseWikiLink(raw)).toEqual(parts);
});

describe("extractLinkNames", () => {
  test.each([
    ["[[questions/x]] and [[x.md]] and [[为什么|别名]]", ["questions/x", "x", "为什么"]],
    ["[[book:abc]] [[sources/书#^ab12cd]] [[书#小节]]", ["book:abc", "sources/书", "书"]],
    ["[[a]] [[a]] [[A]]", ["a", "A"]],
    ["[[%E4%B8%AD]] [[bad%E4]]", ["中", "bad%E4"]],
    ["[[../up/x]] [[/abs/y]] [[a//b]]", ["x", "y", "b"]],
    ['[t](concepts/c.md) [t](c2.md#part "title") [t](page.MD)', ["concepts/c.md", "c2", "page"]],
    ["[t](https://x.com/a.md) [t](#a.md) [t](/root.md) [t](mailto:a.md) [t](note.txt) [t]()", []],
    [
      "`[[in code]]` ``[[x]]``\n```\n[[fenced]]\n```\n~~~~\n[[tilde]]\n~~~\n[[still]]\n~~~~\n[[after]]",
      ["after"],
    ],
    // No fence: a code span never runs over a line's end.
    ["`[[a]]`\nx `y\n[[b]]` ``[[c]]``\n`[[d]]\n`", ["b", "c", "d"]],
  ])("%j", (body, names) => {
    expect(extractLinkNames(body)).toEqual(names);
  });
});

test.each([
  ["  [[questions/a/为什么.md|x]] ", "为什么", "questions/a/为什么.md"],
  ["为什么#^abcd", "为什么", null],
  ["a/./b", "b", null],
  ["a\\b/c", "c", null],
  ["sources/x", "x", "sources/x"],
  ["", "", null],
])("linkTargetName and linkTargetPath of %j", (target, name, path) => {
  expect(linkTargetName(target)).toBe(name);
  expect(linkTargetPath(target)).toBe(path);
});

test("book targets", () => {
  expect(bookIdOfTarget("book:abc")).toBe("abc");
  expect(bookIdOfTarget("book:")).toBeNull();
  expect(bookIdOfTarget("books:x")).toBeNull();
  expect(bookIdsOfTargets(["book:b", "x", "book:a", "book:b"])).toEqual(["b", "a"]);
});

test("referenceBooksOf keeps the first book per target", () => {
  const doc = parsePageMarkdown("[[书]] [[书]] [[别的]] [[无书]]");
  const links = doc.content![0]!.content!.filter((n) => n.type === "wikiLink");
  links[0]!.attrs!.bookId = "b1";
  links[1]!.attrs!.bookId = "b2";
  links[2]!.attrs!.bookId = "b3";
  links[3]!.attrs!.bookId = "";
  expect(referenceBooksOf(doc)).toEqual({ 书: "b1", 别的: "b3" });
});

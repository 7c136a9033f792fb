// Pages the outside agent or another tool wrote in styles the editor never writes: they
// read as the same document, are written in the editor's forms once edited, and are stable
// from then on.
import { expect, test } from "vitest";
import { parsePageMarkdown } from "./markdown-parse";
import { serializePageMarkdown } from "./markdown-serialize";

const styles: [string, string, string][] = [
  ["setext headings", "Title\n=====\n\nSub\n---", "# Title\n\n## Sub"],
  ["closing hashes", "## Two ##", "## Two"],
  ["star and plus bullets", "* a\n* b", "- a\n- b"],
  ["parenthesised numbers", "1) one\n2) two", "1. one\n2. two"],
  ["all items numbered one", "1. a\n1. b\n1. c", "1. a\n2. b\n3. c"],
  ["underscore emphasis", "__bold__ and _it_", "**bold** and *it*"],
  ["single tilde strike-through", "~gone~", "~~gone~~"],
  ["indented code", "    code\n    more", "```\ncode\nmore\n```"],
  ["tilde fences", "~~~py\nx = 1\n~~~", "```py\nx = 1\n```"],
  ["other rules", "***\n\n___", "---\n\n---"],
  ["lazy quote continuation", "> lazy\ncontinuation", "> lazy\n> continuation"],
  ["backslash hard break", "line\\\nbreak", "line  \nbreak"],
  ["loose list", "- loose\n\n- list", "- loose\n- list"],
  ["four-space nesting", "- a\n    - b", "- a\n  - b"],
  ["upper-case task box", "- [X] Done", "- [x] Done"],
  ["no blank line after a heading", "# H\ntext", "# H\n\ntext"],
  ["padded list markers", "-   wide\n-   items", "- wide\n- items"],
];

test.each(styles)("%s", (_, outside, editorForm) => {
  const document = parsePageMarkdown(outside);
  const written = serializePageMarkdown(document);
  expect(written).toBe(editorForm);
  expect(parsePageMarkdown(written)).toEqual(document);
  expect(serializePageMarkdown(parsePageMarkdown(written))).toBe(written);
});

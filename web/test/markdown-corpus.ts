// Markdown written by others, as test data: the Debian documentation pages kept under
// fixtures/markdown, and the CommonMark specification's examples (tabs are shown there as
// "→").
import { readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { tests } from "commonmark-spec";

const DEBIAN = path.join(import.meta.dirname, "fixtures/markdown/debian");

export const debianPages = (): [string, string][] =>
  readdirSync(DEBIAN)
    .sort()
    .map((name) => [name, readFileSync(path.join(DEBIAN, name), "utf8")]);

export const commonMarkExamples = (): [string, string][] =>
  tests.map((example) => [
    `example ${example.number} (${example.section})`,
    example.markdown.replace(/→/g, "\t"),
  ]);

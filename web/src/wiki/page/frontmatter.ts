// Front matter as the application and the outside agent write it, read by a tolerant
// parser of its own: comments, quoted values, inline lists, nested lists and one level of
// nested keys. It never fails; what it cannot read becomes a warning.
import { serializePageMarkdown } from "../page-markdown/markdown-serialize";
import { splitMarkdownPage } from "./frontmatter-split";
import { parseTopicDocument } from "./topic-document";

export type FrontmatterValue = string | string[] | { [key: string]: string | string[] };

export interface FrontmatterSplit {
  block: string[] | null; // the lines between the fences
  body: string;
  warnings: string[];
}

export function parseFrontmatter(text: string): FrontmatterSplit {
  const document = parseTopicDocument(text);
  if (document) {
    const head = parseFrontmatter(document.head);
    return { ...head, body: serializePageMarkdown(document.doc) };
  }
  const split = splitMarkdownPage(text);
  if (!split.fences)
    return {
      block: null,
      body: split.body,
      warnings: split.unclosed ? ["frontmatter 围栏未闭合，整篇按正文处理"] : [],
    };
  const { open, close } = split.fences;
  return {
    block: split.lines.slice(open + 1, close).map((l) => l.content),
    body: split.body,
    warnings: [],
  };
}

const KEY_LINE = /^([A-Za-z_][A-Za-z0-9_-]*)[ \t]*:(.*)$/;
// Both of its groups always take part in a match.
type KeyLine = RegExpExecArray & [string, string, string];
const LIST_ITEM = /^[ \t]*-(?:[ \t](.*))?$/;

const indentOf = (line: string) => /^[ \t]*/.exec(line)![0].length;
const isSkipped = (line: string) => line.trim() === "" || line.trim().startsWith("#");

function unquote(text: string): string {
  const t = text.trim();
  if (t.length >= 2 && (t[0] === '"' || t[0] === "'") && t.at(-1) === t[0])
    return t.slice(1, -1).trim();
  return t;
}

// A value without its comment: after a closing quote, or from a "#" that begins the value
// or follows a blank.
function withoutComment(value: string): string {
  const start = value.search(/\S/);
  if (start >= 0 && (value[start] === '"' || value[start] === "'")) {
    const close = value.indexOf(value[start], start + 1);
    return (close < 0 ? value : value.slice(0, close + 1)).trim();
  }
  const hash = value.search(/(?:^|[ \t])#/);
  return (hash < 0 ? value : value.slice(0, hash)).trim();
}

function inlineValue(value: string): string | string[] {
  if (value.startsWith("[") && value.endsWith("]"))
    return value
      .slice(1, -1)
      .split(",")
      .map(unquote)
      .filter((item) => item !== "");
  return unquote(value);
}

const listItemText = (line: string) => unquote(LIST_ITEM.exec(line)?.[1] ?? "");

function nestedValue(lines: string[]): FrontmatterValue {
  const kept = lines.filter((line) => !isSkipped(line));
  if (kept.length === 0) return "";
  if (kept.every((line) => LIST_ITEM.test(line)))
    return kept.map(listItemText).filter((item) => item !== "");
  const map: { [key: string]: string | string[] } = {};
  let current: string | null = null;
  for (const line of kept) {
    const key = indentOf(line) > 0 ? KEY_LINE.exec(line.trimStart()) : null;
    if (key && !LIST_ITEM.test(line)) {
      const [, name, rest] = key as KeyLine;
      const value = withoutComment(rest);
      map[name] = value === "" ? [] : inlineValue(value);
      current = name;
    } else if (LIST_ITEM.test(line) && current !== null) {
      const item = listItemText(line);
      // current is a key set above.
      const value = map[current]!;
      map[current] = Array.isArray(value) ? [...value, item] : [value, item];
    }
  }
  return map;
}

export interface FrontmatterBlock {
  values: Map<string, FrontmatterValue>;
  warnings: string[];
}

export function readFrontmatterBlock(lines: string[]): FrontmatterBlock {
  const values = new Map<string, FrontmatterValue>();
  const warnings: string[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    if (isSkipped(line)) {
      i++;
      continue;
    }
    const key = indentOf(line) === 0 ? KEY_LINE.exec(line) : null;
    if (!key) {
      warnings.push(`frontmatter 无法解析的行「${line.trim()}」，已跳过`);
      i++;
      continue;
    }
    const [, name, rest] = key as KeyLine;
    const value = withoutComment(rest);
    i++;
    if (value !== "") {
      values.set(name, inlineValue(value));
      continue;
    }
    // A nested block runs to the next unindented line that is not a list item.
    const start = i;
    while (i < lines.length) {
      const next = lines[i]!;
      if (next.trim() !== "" && indentOf(next) === 0 && !LIST_ITEM.test(next)) break;
      i++;
    }
    values.set(name, nestedValue(lines.slice(start, i)));
  }
  return { values, warnings };
}

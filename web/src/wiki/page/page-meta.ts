// A page's front matter as the application reads it: its status, dates, books and
// relations, each with its default when missing or unreadable.
import { parseFrontmatter, readFrontmatterBlock, type FrontmatterValue } from "./frontmatter";

export const TOPIC_STATUSES = ["未解答", "部分回答", "已回答"] as const;
export type TopicStatus = (typeof TOPIC_STATUSES)[number];

export interface PageRelations {
  parent: string[];
  children: string[];
  related: string[];
  dependsOn: string[];
  conflictsWith: string[];
}

export interface PageMeta {
  status: TopicStatus;
  createdAt: string | null;
  mergedFrom: string[];
  relations: PageRelations;
  bookId: string | null;
  bookIds: string[];
}

export const defaultPageMeta = (): PageMeta => ({
  status: "未解答",
  createdAt: null,
  mergedFrom: [],
  relations: { parent: [], children: [], related: [], dependsOn: [], conflictsWith: [] },
  bookId: null,
  bookIds: [],
});

const RELATION_KEYS: [string, keyof PageRelations][] = [
  ["parent", "parent"],
  ["children", "children"],
  ["related", "related"],
  ["depends_on", "dependsOn"],
  ["conflicts_with", "conflictsWith"],
];

const isText = (v: FrontmatterValue | undefined): v is string => typeof v === "string";
const isList = (v: FrontmatterValue | undefined): v is string[] => Array.isArray(v);

// A list as given; a text as a list of one (none when empty); a map is not a list.
function nameList(value: FrontmatterValue): string[] | null {
  if (isList(value)) return value;
  if (isText(value)) return value.trim() === "" ? [] : [value.trim()];
  return null;
}

function scalar(value: FrontmatterValue, key: string, warnings: string[]): string | null {
  if (isText(value)) return value.trim() === "" ? null : value.trim();
  warnings.push(`${key} 不是标量，已忽略`);
  return null;
}

export function parsePageMeta(text: string): { meta: PageMeta; body: string; warnings: string[] } {
  const split = parseFrontmatter(text);
  const meta = defaultPageMeta();
  const warnings = [...split.warnings];
  if (!split.block) return { meta, body: split.body, warnings };
  const block = readFrontmatterBlock(split.block);
  warnings.push(...block.warnings);
  const get = (key: string) => block.values.get(key);

  const status = get("status");
  if (isText(status)) {
    const value = status.trim();
    if ((TOPIC_STATUSES as readonly string[]).includes(value)) meta.status = value as TopicStatus;
    else if (value !== "") warnings.push(`status 非法值「${value}」，按未解答处理`);
  } else if (status !== undefined) warnings.push("status 不是标量，按未解答处理");

  const createdAt = get("created_at");
  if (createdAt !== undefined) meta.createdAt = scalar(createdAt, "created_at", warnings);
  const bookId = get("book_id");
  if (bookId !== undefined) meta.bookId = scalar(bookId, "book_id", warnings);

  const mergedFrom = get("merged_from");
  if (mergedFrom !== undefined) {
    const list = nameList(mergedFrom);
    if (list) meta.mergedFrom = list;
    else warnings.push("merged_from 不是列表，已忽略");
  }

  const bookIds = get("book_ids");
  if (bookIds !== undefined) {
    if (isList(bookIds))
      meta.bookIds = [...new Set(bookIds.map((id) => id.trim()).filter((id) => id !== ""))];
    else warnings.push("book_ids 不是字符串数组，已忽略");
  }

  const relations = get("relations");
  if (relations !== undefined) {
    if (isList(relations) || (isText(relations) && relations.trim() !== ""))
      warnings.push("relations 不是嵌套结构，已忽略");
    else if (!isText(relations)) {
      for (const [key, field] of RELATION_KEYS) {
        const value = relations[key];
        if (value === undefined) continue;
        const list = nameList(value);
        if (list) meta.relations[field] = list;
        else warnings.push(`relations.${key} 不是列表，已忽略`);
      }
    }
  }
  return { meta, body: split.body, warnings };
}

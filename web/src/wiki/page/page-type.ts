// What kind of page a path is, by its first folder, and its title.
import { isOutputDocRel } from "../output-doc";

export type PageType = "question" | "source" | "concept" | "entity" | "output";

// At any depth below these folders.
const FOLDER_TYPES: Record<string, PageType> = {
  questions: "question",
  sources: "source",
  concepts: "concept",
  entities: "entity",
};

// Null for anything that is not a page: no ".md", the agent's instructions file "CLAUDE.md"
// (in any folder), or outside the page folders (output documents only directly in "输出").
export function pageTypeOf(rel: string): PageType | null {
  if (!/\.md$/i.test(rel)) return null;
  const segments = rel.split("/");
  if (segments.length < 2 || segments.at(-1) === "CLAUDE.md") return null;
  if (segments[0] === "输出") return isOutputDocRel(rel) ? "output" : null;
  const folder = segments[0]!;
  return Object.hasOwn(FOLDER_TYPES, folder) ? (FOLDER_TYPES[folder] ?? null) : null;
}

// The page's name in links and relations: its file name without ".md".
export function pageTitleOf(rel: string): string {
  return rel.split("/").at(-1)!.replace(/\.md$/i, "");
}

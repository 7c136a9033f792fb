// The page's side of the knowledge-base folder: the native folder commands, the path rule
// checked before each page access, and the chosen folder kept in the settings.
import { invoke, isDesktopApp, type CommandAnswers } from "@/lib/shell";
import { errorText } from "@/lib/error-text";
import { readSetting, writeSetting } from "@/database";
import { historyNotRecorded, historyRecorded } from "./history-gap";

// One item of a folder listing.
export interface WikiEntry {
  relPath: string; // "/"-joined, relative to the root
  name: string;
  isDir: boolean;
  mtimeMs: number | null; // null for folders
}

const ROOT_SETTING = "wiki_root";

// Stricter than the native rule: no doubled "/", no "." segment, always a ".md" page.
export function isValidWikiRel(rel: string | null | undefined): rel is string {
  if (typeof rel !== "string" || rel.trim() === "") return false;
  if (rel.startsWith("/") || rel.startsWith("\\") || /^[A-Za-z]:/.test(rel)) return false;
  if (!rel.toLowerCase().endsWith(".md")) return false;
  return rel.split("/").every((s) => s !== "" && s !== "." && s !== ".." && !s.includes("\\"));
}

function checkedRel(rel: string): void {
  if (!isValidWikiRel(rel)) throw new Error("wiki 路径非法");
}

export async function listWikiTree(root: string): Promise<WikiEntry[]> {
  if (!isDesktopApp()) return [];
  return invoke("wiki_list_tree", { root });
}

export async function readWikiFile(root: string, rel: string): Promise<string> {
  checkedRel(rel);
  return invoke("wiki_read_file", { root, rel });
}

// Many pages in one call: each page's text, or null where it could not be read (a path
// the page rule refuses included), in the order asked.
export async function readWikiFiles(root: string, rels: string[]): Promise<(string | null)[]> {
  const asked = rels.filter((rel) => isValidWikiRel(rel));
  const texts = asked.length === 0 ? [] : await invoke("wiki_read_files", { root, rels: asked });
  if (texts.length !== asked.length)
    throw new Error(`wiki_read_files answered ${texts.length} pages for ${asked.length}`);
  const byRel = new Map(asked.map((rel, i) => [rel, texts[i]]));
  return rels.map((rel) => {
    const text = byRel.get(rel);
    return typeof text === "string" ? text : null;
  });
}

// A command that commits answers null, or {historyError} when its change is in place but
// history could not record it: the user is told, and the commit asked for again.
type HistoryAnswer = CommandAnswers["wiki_seed"];

function noteHistory(root: string, answer: HistoryAnswer): void {
  if (answer) historyNotRecorded(root, answer.historyError, () => commitWiki(root));
  else historyRecorded(root);
}

export async function writeWikiFile(
  root: string,
  rel: string,
  content: string,
  // expectedHash: the hash of the text the caller last saw; the write is refused with
  // "CHANGED_ON_DISK" when the file no longer holds it.
  options: { commit?: boolean; expectedHash?: string } = {},
): Promise<void> {
  checkedRel(rel);
  const commit = options.commit ?? true;
  const args = {
    root,
    rel,
    content,
    commit,
    ...(options.expectedHash && { expectedHash: options.expectedHash }),
  };
  const answer = await invoke("wiki_write_file", args);
  if (commit) noteHistory(root, answer);
}

export async function createWikiFile(root: string, rel: string, content: string): Promise<void> {
  checkedRel(rel);
  noteHistory(root, await invoke("wiki_create_file", { root, rel, content }));
}

export async function deleteWikiFile(root: string, rel: string): Promise<void> {
  checkedRel(rel);
  noteHistory(root, await invoke("wiki_delete_file", { root, rel }));
}

// Commits every pending change in the folder, the outside agent's included. Rejects when
// history could not record them (the user is told, and it is tried again).
export async function commitWiki(root: string, rel?: string | null): Promise<void> {
  try {
    await invoke("wiki_commit", { root, rel: rel ?? null });
  } catch (e) {
    historyNotRecorded(root, errorText(e), () => commitWiki(root));
    throw e;
  }
  historyRecorded(root);
}

// The image as a data: address.
export async function readWikiImage(root: string, rel: string): Promise<string> {
  const image = await invoke("wiki_read_image", { root, rel });
  return `data:${image.mime};base64,${image.data}`;
}

// Lays out CLAUDE.md and the four page folders where they are missing, and commits.
export async function seedWiki(root: string): Promise<void> {
  if (!isDesktopApp()) return;
  noteHistory(root, await invoke("wiki_seed", { root }));
}

export async function getWikiRoot(): Promise<string | null> {
  if (!isDesktopApp()) return null;
  const value: unknown = await readSetting(ROOT_SETTING);
  return typeof value === "string" && value !== "" ? value : null;
}

export async function saveWikiRoot(path: string): Promise<void> {
  if (!isDesktopApp()) return;
  await writeSetting(ROOT_SETTING, path);
}

// The folder the user picked in the folder dialog (not yet saved), or null when the picker
// was cancelled.
export async function askWikiRoot(): Promise<string | null> {
  if (!isDesktopApp()) throw new Error("wiki 仅桌面版支持");
  // The dialog library is loaded the first time a folder is chosen.
  const { open } = await import("@/lib/shell/dialog");
  const picked: string | string[] | null = await open({
    directory: true,
    multiple: false,
    knowledgeBase: true,
  });
  const path = Array.isArray(picked) ? picked[0] : picked;
  return path || null;
}

// The folder the user picked, saved as the knowledge base (not yet seeded), or null when
// the picker was cancelled.
export async function pickWikiRoot(): Promise<string | null> {
  const path = await askWikiRoot();
  if (path === null) return null;
  await saveWikiRoot(path);
  return path;
}

// The folder the user picked (saved and seeded), or null when the picker was cancelled.
export async function chooseWikiRoot(): Promise<string | null> {
  const path = await pickWikiRoot();
  if (path === null) return null;
  await seedWiki(path);
  return path;
}

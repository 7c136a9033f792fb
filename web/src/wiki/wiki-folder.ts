// The page's side of the knowledge-base folder: the native folder commands, the path rule
// checked before each page access, and the chosen folder kept in the settings.
import { invoke, isDesktopApp } from "@/lib/shell";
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

export interface WikiImageData {
  mime: string;
  data: string; // standard Base64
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

function isWikiEntry(v: unknown): v is WikiEntry {
  if (typeof v !== "object" || v === null) return false;
  const e = v as Record<string, unknown>;
  return (
    typeof e.relPath === "string" &&
    typeof e.name === "string" &&
    typeof e.isDir === "boolean" &&
    (e.mtimeMs === null || typeof e.mtimeMs === "number")
  );
}

function answered<T>(command: string, value: unknown, valid: (v: unknown) => v is T): T {
  if (!valid(value))
    throw new Error(`unexpected answer of ${command}: ${JSON.stringify(value)?.slice(0, 200)}`);
  return value;
}

const isString = (v: unknown): v is string => typeof v === "string";

export async function listWikiTree(root: string): Promise<WikiEntry[]> {
  if (!isDesktopApp()) return [];
  const entries = await invoke<unknown>("wiki_list_tree", { root });
  return answered(
    "wiki_list_tree",
    entries,
    (v): v is WikiEntry[] => Array.isArray(v) && v.every(isWikiEntry),
  );
}

export async function readWikiFile(root: string, rel: string): Promise<string> {
  checkedRel(rel);
  return answered(
    "wiki_read_file",
    await invoke<unknown>("wiki_read_file", { root, rel }),
    isString,
  );
}

// Many pages in one call: each page's text, or null where it could not be read (a path
// the page rule refuses included), in the order asked.
export async function readWikiFiles(root: string, rels: string[]): Promise<(string | null)[]> {
  const asked = rels.filter((rel) => isValidWikiRel(rel));
  const texts =
    asked.length === 0
      ? []
      : answered(
          "wiki_read_files",
          await invoke<unknown>("wiki_read_files", { root, rels: asked }),
          (v): v is unknown[] => Array.isArray(v) && v.length === asked.length,
        );
  const byRel = new Map(asked.map((rel, i) => [rel, texts[i]]));
  return rels.map((rel) => {
    const text = byRel.get(rel);
    return typeof text === "string" ? text : null;
  });
}

// A command that commits answers null, or {historyError} when its change is in place but
// history could not record it: the user is told, and the commit asked for again.
function noteHistory(root: string, answer: unknown): void {
  const gap = (answer as { historyError?: unknown } | null)?.historyError;
  if (typeof gap === "string") historyNotRecorded(root, gap, () => commitWiki(root));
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
  const answer = await invoke<unknown>("wiki_write_file", args);
  if (commit) noteHistory(root, answer);
}

export async function createWikiFile(root: string, rel: string, content: string): Promise<void> {
  checkedRel(rel);
  noteHistory(root, await invoke<unknown>("wiki_create_file", { root, rel, content }));
}

export async function deleteWikiFile(root: string, rel: string): Promise<void> {
  checkedRel(rel);
  noteHistory(root, await invoke<unknown>("wiki_delete_file", { root, rel }));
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
  const image = answered(
    "wiki_read_image",
    await invoke<unknown>("wiki_read_image", { root, rel }),
    (v): v is WikiImageData =>
      typeof v === "object" &&
      v !== null &&
      isString((v as WikiImageData).mime) &&
      isString((v as WikiImageData).data),
  );
  return `data:${image.mime};base64,${image.data}`;
}

// Lays out CLAUDE.md and the four page folders where they are missing, and commits.
export async function seedWiki(root: string): Promise<void> {
  if (!isDesktopApp()) return;
  noteHistory(root, await invoke<unknown>("wiki_seed", { root }));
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

// The folder the user picked, saved as the knowledge base (not yet seeded), or null when
// the picker was cancelled.
export async function pickWikiRoot(): Promise<string | null> {
  if (!isDesktopApp()) throw new Error("wiki 仅桌面版支持");
  // The dialog library is loaded the first time a folder is chosen.
  const { open } = await import("@/lib/shell/dialog");
  const picked: string | string[] | null = await open({
    directory: true,
    multiple: false,
    knowledgeBase: true,
  });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return null;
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

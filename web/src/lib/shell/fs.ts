// The file-system bridge: reads and text writes inside the shell's file scope (the data,
// cache and home folders, and whatever the user picked in a dialog).
import {
  arrayOf,
  boolean,
  bytes,
  integer,
  nothing,
  number,
  object,
  oneOf,
  string,
} from "./answer-check";
import { callBridge } from "./core";
import { channel } from "./ipc";

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
  mode: number;
}

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

const time = oneOf(number, nothing);
const fileInfo = object({
  isFile: boolean,
  isDirectory: boolean,
  isSymlink: boolean,
  size: number,
  mtime: time,
  atime: time,
  birthtime: time,
  readonly: boolean,
  mode: integer,
});
const dirEntry = object({
  name: string,
  isDirectory: boolean,
  isFile: boolean,
  isSymlink: boolean,
});
const lineBatch = object({ lines: arrayOf(string), done: boolean });

// The whole file's bytes, exactly as stored. Rejects with the error text. Inside the shell
// the web-process extension makes the same checked read as "plugin:fs|read_file", without
// WebKit's small-piece transfer.
export function readFile(path: string): Promise<Uint8Array> {
  const direct = channel()?.readFile;
  if (direct) return direct(path);
  return callBridge<Uint8Array>("plugin:fs|read_file", { path }, bytes);
}

export async function readTextFile(path: string): Promise<string> {
  return new TextDecoder().decode(
    await callBridge<Uint8Array>("plugin:fs|read_text_file", { path }, bytes),
  );
}

// The file's lines, read a batch at a time.
export async function* readTextFileLines(path: string): AsyncGenerator<string> {
  const rid = await callBridge<number>("plugin:fs|read_text_file_lines", { path }, integer);
  for (;;) {
    const batch = await callBridge<{ lines: string[]; done: boolean }>(
      "plugin:fs|read_text_file_lines_next",
      { rid },
      lineBatch,
    );
    yield* batch.lines;
    if (batch.done) return;
  }
}

export async function writeTextFile(
  path: string,
  contents: string,
  options: { append?: boolean; create?: boolean } = {},
): Promise<void> {
  await callBridge("plugin:fs|write_text_file", { path, contents, ...options });
}

export function exists(path: string): Promise<boolean> {
  return callBridge<boolean>("plugin:fs|exists", { path }, boolean);
}

export async function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  await callBridge("plugin:fs|mkdir", { path, ...options });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return callBridge<DirEntry[]>("plugin:fs|read_dir", { path }, arrayOf(dirEntry));
}

export function stat(path: string): Promise<FileInfo> {
  return callBridge<FileInfo>("plugin:fs|stat", { path }, fileInfo);
}

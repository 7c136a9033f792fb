// Reading an import source's file and naming it. A path is read through the file-system
// bridge (loaded on first use); a file picked in a plain browser is read directly.
import { decodeText } from "@/lib/shell/text-decoding";
import type { ImportSource } from "./types";

let fsModule: Promise<typeof import("@/lib/shell/fs")> | null = null;

export async function readSourceBytes(source: ImportSource): Promise<Uint8Array> {
  if (source.type === "file" && source.file) return new Uint8Array(await source.file.arrayBuffer());
  fsModule ??= import("@/lib/shell/fs");
  return (await fsModule).readFile(source.path);
}

// A text file's text, in the encoding its byte-order mark names or the detector finds.
export async function readSourceText(source: ImportSource): Promise<string> {
  return decodeText(await readSourceBytes(source));
}

// The text after the last '.', lower-cased (the whole path when it has no '.').
export function extensionOf(path: string): string {
  return path.slice(path.lastIndexOf(".") + 1).toLowerCase();
}

// The last segment of a path, after the last '/' or '\'.
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// The file name without its last extension.
export function stemOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? name : name.slice(0, dot);
}

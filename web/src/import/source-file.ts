// Reading an import source's file and naming it. A path is read through the file-system
// bridge (loaded on first use); a file picked in a plain browser is read directly.
import type { ImportSource } from "./types";

let fsModule: Promise<typeof import("@/lib/shell/fs")> | null = null;

export async function readSourceBytes(source: ImportSource): Promise<Uint8Array> {
  if (source.type === "file" && source.file) return new Uint8Array(await source.file.arrayBuffer());
  fsModule ??= import("@/lib/shell/fs");
  return (await fsModule).readFile(source.path);
}

// A text file's text: by its byte-order mark (UTF-8, UTF-16 LE/BE), else UTF-8 when the
// bytes are valid UTF-8, else GB18030, the usual encoding of Chinese .txt books. The
// labelled decoders drop the mark themselves.
export function decodeText(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder("utf-16le").decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder("utf-16be").decode(bytes);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder("gb18030").decode(bytes);
  }
}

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

// Text files are read, decoded and stored whole, in one piece through the page: past a size
// the import would hold the window for minutes, so such files are refused up front.
import type { ImportSource } from "./types";
import { extensionOf } from "./source-file";

const MIB = 1024 * 1024;
export const TEXT_FILE_LIMIT_BYTES = 64 * MIB;
export const FILE_TOO_LARGE = "FILE_TOO_LARGE";

let fsModule: Promise<typeof import("@/lib/shell/fs")> | null = null;

async function sizeOf(source: ImportSource): Promise<number | null> {
  if (source.type === "file") return source.file?.size ?? null;
  if (source.type !== "path") return null;
  fsModule ??= import("@/lib/shell/fs");
  try {
    return (await (await fsModule).stat(source.path)).size;
  } catch {
    // The parser's own read reports a file that cannot be reached.
    return null;
  }
}

const megabytes = (bytes: number) => Math.ceil(bytes / MIB);

// The failure's text carries both sizes in MB, for the message that names them.
export async function refuseOversized(source: ImportSource): Promise<void> {
  if (extensionOf(source.path) !== "txt") return;
  const size = await sizeOf(source);
  if (size !== null && size > TEXT_FILE_LIMIT_BYTES)
    throw new Error(
      `${FILE_TOO_LARGE}: ${megabytes(size)} MB > ${megabytes(TEXT_FILE_LIMIT_BYTES)} MB`,
    );
}

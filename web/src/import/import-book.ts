// The import entry point. The pipeline (parsers, duplicate rule, background parse) arrives
// with the import feature; until then every import fails with a plain notice, which the
// books store reports per source like any other failure.
import type { ClassifyResult, LibraryBook } from "@/library/types";
import type { ImportSource, ScanStatus } from "./types";

const IMPORT_NOT_AVAILABLE = "导入暂不可用：此功能尚未完成";

export async function importBook(
  source: ImportSource,
  onTotalChars?: (bookId: string, count: number) => void,
  onScanStatus?: (bookId: string, status: ScanStatus) => void,
  onClassify?: (bookId: string, result: ClassifyResult) => void,
  feedId?: string,
): Promise<LibraryBook> {
  void [source, onTotalChars, onScanStatus, onClassify, feedId];
  throw new Error(IMPORT_NOT_AVAILABLE);
}

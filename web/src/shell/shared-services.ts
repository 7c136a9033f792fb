// The one list of the main module's services that separately loaded front-end modules may
// use. Those modules import from here and nowhere else in the main module, so what they
// depend on stays a short, fixed contract.
export { invoke, listen, once, emit, emitTo, isDesktopApp, appFetch } from "@/lib/shell";
export { getDatabase } from "@/database";
export { getSiliconFlowKey } from "@/ai/api-keys";
export { embedText } from "@/ai/embedding";
export { NoApiKeyError } from "@/ai/llm/no-api-key-error";
export { sendWithRetries } from "@/ai/llm/transport";
export { serviceBaseUrls } from "@/config/services";
export { firstUnits } from "@/lib/utf16";
export { errorText } from "@/lib/error-text";
export { hrefBasename } from "@/library/href-basename";
export { booksStore, type ImportOutcome } from "@/library/books-store";
export { getAllTopics } from "@/library/library-repository";
export type { LibraryBook } from "@/library/types";
export { isImportablePath } from "@/import/import-book";
export { importErrorCode, importErrorMessage } from "@/import/import-messages";
export { stemOf } from "@/import/source-file";
export type { ImportSource } from "@/import/types";
export { MODULE_SOURCE_LIMIT_BYTES } from "@/modules/limits";
export { toast } from "sonner";

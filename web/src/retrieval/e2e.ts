// The retrieval services on window.__vantle_e2e for end-to-end runs (automation only). The
// section reader and the search are separate bundles, loaded on first use.
import { registerE2e } from "@/lib/shell";
import { listBookIndexStatus } from "./index-status";
import type { ReadSectionParams } from "./read-section-service";
import type { SearchBooksRequest } from "./search-books";

const sections = () => import("./read-section-service");
const search = () => import("./search-books");

export function registerRetrievalE2e(): void {
  registerE2e({
    listBookIndexStatus,
    readSection: (params: ReadSectionParams) => sections().then((m) => m.readSection(params)),
    searchBooks: (request: SearchBooksRequest) => search().then((m) => m.searchBooks(request)),
  });
}

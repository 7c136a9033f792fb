// The import on window.__vantle_e2e for end-to-end runs (automation only): the picker and
// the books store's import as the import dialog drives them (and its time limit per source), the list the shelf shows,
// the switch that points the fetched sites at the local fake, and the image localiser with
// the stored text it rewrites, the answer fetch, and pdf.js alone for the PDF benchmark.
import { setSourceHosts } from "@/config/source-hosts";
import { registerE2e } from "@/lib/shell";
import { getContentRawText } from "@/library/library-repository";
import { booksStore, setImportSourceLimit } from "@/library/books-store";
import { fetchZhihuAnswer } from "./article/answer-fetch";
import { localizeArticleImages } from "./article/article-images";
import { drawBarePdfPages } from "./parsers/pdf-bare";
import { pickImportFiles } from "./pick-files";
import type { ImportSource } from "./types";

export function registerImportE2e(): void {
  registerE2e({
    setSourceHosts,
    setImportSourceLimit,
    importPickedFiles: async () => booksStore.getState().importBooks(await pickImportFiles()),
    importSources: (sources: ImportSource[]) => booksStore.getState().importBooks(sources),
    shelfBooks: () =>
      booksStore.getState().books.map((b) => ({
        id: b.id,
        title: b.title,
        format: b.format,
        totalChars: b.totalChars ?? null,
      })),
    reloadBooks: () => booksStore.getState().loadBooks(),
    localizeArticleImages,
    getContentRawText,
    fetchZhihuAnswer,
    drawBarePdfPages,
  });
}

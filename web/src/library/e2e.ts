// The books store's transcription on window.__vantle_e2e for end-to-end runs (automation
// only): a run for a shelf book and the state the store keeps about runs.
import { registerE2e } from "@/lib/shell";
import { booksStore } from "./books-store";

export function registerLibraryE2e(): void {
  registerE2e({
    runTranscription: (bookId: string) => booksStore.getState().retryTranscription(bookId),
    transcriptionState: () => {
      const s = booksStore.getState();
      return {
        transcribing: [...s.transcribingIds],
        progress: Object.fromEntries(s.transcribeProgress),
        errors: Object.fromEntries(s.transcribeErrors),
        ready: s.books.filter((b) => b.transcriptReady).map((b) => b.id),
      };
    },
  });
}

// A library book for tests: an opened EPUB unless the patch says otherwise.
import type { LibraryBook } from "@/library/types";

export function libraryBook(id: string, patch: Partial<LibraryBook> = {}): LibraryBook {
  return {
    id,
    filePath: `/books/${id}.epub`,
    title: id,
    author: "",
    language: "",
    format: "epub",
    createdAt: 1,
    topicId: null,
    topicSource: "ai",
    firstOpenedAt: 1,
    ...patch,
  };
}

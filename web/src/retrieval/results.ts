// The evidence records that searchBooks answers: one passage of a book each, in its
// relevance form (a search hit or a structural neighbour) or its coverage form (a read
// chapter segment or a skeleton entry).

export interface ResultBook {
  bookRef: string;
  bookTitle: string;
  chunkId: string;
  chapterTitle?: string;
  coverageUnitRef?: string;
  text: string;
  cfiStart?: string;
  cfiEnd?: string;
  contextNote?: string;
  origin?: "search_anchor" | "structural_neighbor";
}

export interface SourceCoverage {
  sourceRef: string;
  coverage: "complete" | "partial";
  reason:
    | "full_text_loaded"
    | "semantic_hits"
    | "chapter_fully_read"
    | "structural_sample"
    | "skeleton_first_paragraph";
}

export interface BookSearchResult {
  resultRef: string;
  actionId: string;
  questionId: string;
  source: "book";
  title: string;
  snippet: string;
  snippetSourceChars?: number;
  citable: boolean;
  book: ResultBook;
  contextNoteSourceChars?: number;
  directRead?: true;
  sourceCoverage: SourceCoverage;
  coverageContext?: string;
}

// The book title, with the chapter title after a middle dot when there is one.
export const passageTitle = (bookTitle: string, chapterTitle: string | null | undefined) =>
  chapterTitle ? `${bookTitle} · ${chapterTitle}` : bookTitle;

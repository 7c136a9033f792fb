// Records of the knowledge base that other features read.

// A page of the index, as far as the rest of the application reads it.
export interface WikiPage {
  rel: string;
  title: string;
}

export interface WikiIndex {
  byType: { question: WikiPage[] };
  // Pages that could not be read when the index was built.
  readFailures: string[];
  bookIdToSource: Record<string, string>;
}

// One finished import for a topic page, queued until that page takes it.
export interface TopicImportEvent {
  id: number;
  root: string;
  rel: string;
  folderId?: string;
  ids: string[];
}

// A topic page's handle for leaving it: resolves true when nothing is left to save.
export interface PageNavigationHandle {
  flush(): Promise<boolean>;
}

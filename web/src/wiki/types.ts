// Records of the knowledge base that other features read.

export type { WikiPage } from "./index/page-record";
export type { WikiIndex } from "./index/wiki-index";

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

// The chosen knowledge-base folder, and whether the open page's last save failed. Choosing
// and loading the folder arrive with the knowledge base; until then no folder is set.
import { createStore } from "@/lib/store";

export interface WikiTreeState {
  root: string | null;
  dirty: boolean;
}

export const wikiTreeStore = createStore<WikiTreeState>(() => ({
  root: null,
  dirty: false,
}));

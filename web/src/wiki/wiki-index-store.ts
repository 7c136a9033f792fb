// The knowledge-base index of one folder. Building it arrives with the knowledge base.
import { createStore } from "@/lib/store";
import type { WikiIndex } from "./types";

export interface WikiIndexState {
  index: WikiIndex | null;
  indexedRoot: string | null;
  loading: boolean;
  error: string | null;
}

export const wikiIndexStore = createStore<WikiIndexState>(() => ({
  index: null,
  indexedRoot: null,
  loading: false,
  error: null,
}));

// The chosen knowledge-base folder with its listing, and whether the open page's last save
// failed (the shell asks before leaving such a page).
import { createStore } from "@/lib/store";
import {
  askWikiRoot,
  getWikiRoot,
  listWikiTree,
  saveWikiRoot,
  seedWiki,
  type WikiEntry,
} from "./wiki-folder";
import { prepareIndexing } from "./index/wiki-index";

export interface WikiTreeState {
  root: string | null;
  tree: WikiEntry[];
  dirty: boolean;
  loadRoot(): Promise<void>;
  // Errors of the picker, the setting or the seed reach the caller, which shows them.
  chooseRoot(): Promise<void>;
  refreshTree(): Promise<void>;
  setDirty(flag: boolean): void;
}

// Folders chosen so far: a saved root read while one was chosen (before it was saved) is
// dropped.
let choices = 0;

export const wikiTreeStore = createStore<WikiTreeState>((set, get) => ({
  root: null,
  tree: [],
  dirty: false,

  async loadRoot() {
    const seen = choices;
    const root = await getWikiRoot().catch(() => null);
    if (choices !== seen) return;
    set({ root });
    if (root !== null) await get().refreshTree();
  },

  async chooseRoot() {
    prepareIndexing();
    const path = await askWikiRoot();
    if (path === null) return;
    // The views load the folder while it is saved as the chosen one (the folder shown before
    // comes back should that fail), and while the seed lays it out and records its first
    // history, which for a large folder takes a while.
    const before = get().root;
    choices++;
    set({ root: path });
    try {
      await saveWikiRoot(path);
    } catch (error) {
      if (get().root === path) set({ root: before });
      throw error;
    }
    await seedWiki(path);
    await get().refreshTree();
  },

  async refreshTree() {
    const root = get().root;
    if (root === null) {
      set({ tree: [] });
      return;
    }
    const tree = await listWikiTree(root).catch((): WikiEntry[] => []);
    // A listing of a folder that is no longer the chosen one is dropped.
    if (get().root === root) set({ tree });
  },

  setDirty(flag) {
    set({ dirty: flag });
  },
}));

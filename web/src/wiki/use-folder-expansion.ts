// Which folders and book groups of a topic's materials are closed; all start open. A folder
// that receives something is opened, with every folder above it.
import { useState } from "react";
import { folderKey } from "./index/materials-rows";
import type { MaterialsTree } from "./page/materials-tree";

export const ROOT_KEY = "root";

export interface FolderExpansion {
  isOpen(key: string): boolean;
  toggle(key: string): void;
  // Opens the folder (null: the root) and those above it in `within`, the shown tree unless
  // a change is on its way.
  reveal(folderId: string | null, within?: MaterialsTree): void;
}

export function useFolderExpansion(tree: MaterialsTree): FolderExpansion {
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const toggle = (key: string) =>
    setCollapsed((c) => {
      const next = new Set(c);
      if (!next.delete(key)) next.add(key);
      return next;
    });
  const reveal = (folderId: string | null, within: MaterialsTree = tree) => {
    setCollapsed((c) => {
      const next = new Set(c);
      next.delete(ROOT_KEY);
      for (let id = folderId; id !== null;) {
        next.delete(folderKey(id));
        id = within.folders.find((f) => f.id === id)?.parentId ?? null;
      }
      return next;
    });
  };
  return { isOpen: (key) => !collapsed.has(key), toggle, reveal };
}

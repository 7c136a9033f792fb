// A topic's materials as its panel lists them: the rows of its books and linked pages, the
// books' titles, and the folders' names with the root's own.
import { useMemo } from "react";
import { buildPageNameMap } from "./index/page-names";
import type { WikiPage } from "./index/page-record";
import type { WikiIndex } from "./index/wiki-index";
import {
  folderOfRow,
  materialRows,
  type BookTitle,
  type MaterialRow,
} from "./index/materials-rows";
import type { MaterialsTree } from "./page/materials-tree";

export const MATERIALS_ROOT = "主题资料";

export interface TopicMaterials {
  rows: MaterialRow[];
  titles: Map<string, string>;
  folderName(id: string | null): string;
  // The rows that sit directly in a folder (null: the root).
  rowsIn(folderId: string | null): MaterialRow[];
}

export function useTopicMaterials(
  page: WikiPage,
  bookIds: string[],
  index: WikiIndex,
  books: readonly BookTitle[],
  tree: MaterialsTree,
): TopicMaterials {
  const names = useMemo(() => buildPageNameMap(index), [index]);
  const rows = useMemo(
    () => materialRows(page, bookIds, index, names, books),
    [page, bookIds, index, names, books],
  );
  const titles = new Map(books.map((b) => [b.id, b.title]));
  const folderName = (id: string | null) =>
    id === null ? MATERIALS_ROOT : (tree.folders.find((f) => f.id === id)?.name ?? MATERIALS_ROOT);
  const rowsIn = (folderId: string | null) => rows.filter((r) => folderOfRow(tree, r) === folderId);
  return { rows, titles, folderName, rowsIn };
}

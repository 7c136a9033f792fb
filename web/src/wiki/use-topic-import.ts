// An import finished for a topic joins its books, placed in the folder it was started from
// (the root when that folder is gone); each event once.
import { useEffect, useRef } from "react";
import { useStore } from "@/lib/store";
import type { WikiPage } from "./index/page-record";
import type { WikiIndex } from "./index/wiki-index";
import { placeMaterials } from "./page/materials-tree";
import type { PageEditState } from "./page-edit-state";
import { isQuestionRel } from "./page-load";
import type { TopicImportEvent } from "./types";
import { wikiTreeStore } from "./wiki-tree-store";

export interface TopicImportInput {
  rel: string;
  edit: PageEditState;
  // The index as loaded, and the page as the text being edited has it.
  index: WikiIndex;
  page: WikiPage | undefined;
  importEvent: TopicImportEvent | undefined;
  onImportConsumed(id: number): void;
}

export function useTopicImport({
  rel,
  edit,
  index,
  page,
  importEvent,
  onImportConsumed,
}: TopicImportInput) {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const applied = useRef(new Set<number>());
  const { setBookIds, setMaterials, materials } = edit;
  const canImport =
    importEvent !== undefined &&
    importEvent.root === root &&
    importEvent.rel === rel &&
    isQuestionRel(rel) &&
    !edit.loading &&
    edit.error === null &&
    edit.editable &&
    edit.isTopic;
  useEffect(() => {
    if (!canImport || !importEvent) return;
    if (applied.current.has(importEvent.id)) return;
    applied.current.add(importEvent.id);
    const current = index.byRel.get(rel)?.bookIds ?? [];
    setBookIds([...(page?.bookIds ?? current), ...importEvent.ids]);
    if (importEvent.folderId !== undefined) {
      const folder = materials.folders.some((f) => f.id === importEvent.folderId)
        ? importEvent.folderId
        : null;
      setMaterials(
        placeMaterials(
          materials,
          importEvent.ids.map((id) => `book:${id}`),
          folder,
        ),
      );
    }
    onImportConsumed(importEvent.id);
  }, [
    canImport,
    importEvent,
    index,
    page,
    rel,
    materials,
    setBookIds,
    setMaterials,
    onImportConsumed,
  ]);
}

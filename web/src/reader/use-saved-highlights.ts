// A book's saved selections as marks on its pages: read once the book is laid out, and laid
// again whenever the book's rows change (a range keeps one mark however often it is laid).
import { useEffect, useMemo } from "react";
import { useStore } from "@/lib/store";
import { translationStore } from "./translation-store";

export function useSavedHighlights(
  ready: boolean,
  bookId: string | undefined,
  addHighlight: (cfi: string, id: string) => void,
): void {
  useEffect(() => {
    if (ready && bookId)
      void translationStore
        .getState()
        .loadBookTranslations(bookId)
        .catch((e) => console.error("[reader] 读取划线失败:", e));
  }, [ready, bookId]);
  const allTranslations = useStore(translationStore, (s) => s.allTranslations);
  const bookTranslations = useMemo(
    () => allTranslations.filter((t) => t.bookId === bookId),
    [allTranslations, bookId],
  );
  useEffect(() => {
    if (!ready) return;
    for (const t of bookTranslations) if (t.cfiPosition) addHighlight(t.cfiPosition, t.id);
  }, [ready, bookTranslations, addHighlight]);
}

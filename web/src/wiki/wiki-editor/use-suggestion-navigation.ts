// The keys of the "[[" menu, which the editor hands over while the menu is open: the arrows
// walk the items and an open book's entries, Right and Enter open a book's sub-menu, Left and
// Escape close it, Enter picks, and Escape on the menu dismisses the "[[".
import type { Editor } from "@tiptap/core";
import { useLayoutEffect, useState } from "react";
import type { LinkReference, SuggestionItem } from "./link-suggestions";
import { dismissLinkTrigger, setLinkKeyHandler } from "./link-trigger";

interface Navigation {
  query: string;
  active: number;
  // The book item whose sub-menu is open and its active entry (-1: none yet).
  sub: { item: number; entry: number } | null;
}

export type NavigationState = Omit<Navigation, "query">;

export interface SuggestionNavigation extends NavigationState {
  // The item whose sub-menu is open, and its entries when it is a book.
  subItem: SuggestionItem | undefined;
  subEntries: LinkReference[];
  set(next: NavigationState): void;
}

export function useSuggestionNavigation(
  editor: Editor,
  open: boolean,
  query: string,
  items: SuggestionItem[],
  pick: (reference: LinkReference) => void,
): SuggestionNavigation {
  const [nav, setNav] = useState<Navigation>({ query: "", active: 0, sub: null });
  // A new query makes the first item active again, with every sub-menu closed.
  const current: Navigation =
    nav.query === query
      ? { ...nav, active: Math.min(nav.active, Math.max(items.length - 1, 0)) }
      : { query, active: 0, sub: null };
  const { active, sub } = current;
  const set = (next: NavigationState) => setNav({ query, ...next });
  const subItem = sub ? items[sub.item] : undefined;
  const subEntries = subItem?.kind === "book" ? subItem.entries : [];

  useLayoutEffect(() => {
    if (!open) return;
    setLinkKeyHandler(editor, (event) => {
      if (event.isComposing) return false;
      if (event.key === "Escape") {
        if (sub) set({ active, sub: null });
        else dismissLinkTrigger(editor);
        return true;
      }
      if (items.length === 0) return false;
      // The active row is kept under the count of items.
      const item = items[active]!;
      switch (event.key) {
        case "ArrowLeft":
          if (!sub) return false;
          set({ active, sub: null });
          return true;
        case "ArrowRight":
          if (item.kind !== "book") return false;
          set({ active, sub: { item: active, entry: 0 } });
          return true;
        case "ArrowDown":
        case "ArrowUp": {
          const down = event.key === "ArrowDown";
          if (sub && sub.item === active && subEntries.length > 0) {
            const n = subEntries.length;
            const entry =
              sub.entry < 0 ? (down ? 0 : n - 1) : (sub.entry + (down ? 1 : -1) + n) % n;
            set({ active, sub: { item: active, entry } });
          } else {
            const n = items.length;
            set({ active: (active + (down ? 1 : -1) + n) % n, sub: null });
          }
          return true;
        }
        case "Enter":
          if (item.kind === "page") pick(item.reference);
          else if (sub && sub.item === active && sub.entry >= 0 && subEntries[sub.entry])
            pick(subEntries[sub.entry]!);
          else set({ active, sub: { item: active, entry: 0 } });
          return true;
        default:
          return false;
      }
    });
    return () => setLinkKeyHandler(editor, null);
  });

  return { active, sub, subItem, subEntries, set };
}

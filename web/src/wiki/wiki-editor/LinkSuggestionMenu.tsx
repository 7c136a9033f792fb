// The "[[" menu: topics and library material matching the text typed after "[[", with a
// sub-menu of each book's own knowledge pages. The focus stays in the editor, which hands
// the menu its keys.
import type { Editor } from "@tiptap/core";
import { BookOpen, ChevronRight } from "lucide-react";
import { useEffect, useMemo, useRef } from "react";
import { createPortal } from "react-dom";
import { cn } from "@/lib/utils";
import type { NamedPage, PageNameMap } from "../index/page-names";
import { pageTypeStyles } from "../presentation";
import { BookEntriesMenu } from "./BookEntriesMenu";
import { caretBox } from "./caret-box";
import { Highlighted } from "./Highlighted";
import {
  linkSuggestionItems,
  referenceLink,
  type LinkReference,
  type SuggestedPage,
  type SuggestionItem,
  type SuggestionLibrary,
} from "./link-suggestions";
import { dismissLinkTrigger, linkTriggerOf } from "./link-trigger";
import { useEditorState } from "./use-editor-state";
import { useSuggestionNavigation } from "./use-suggestion-navigation";

const sectionOf = (item: SuggestionItem) =>
  item.kind === "page" && item.page.type === "question" ? "主题" : "资料库";

// Every page of the name map once.
export function pagesOfNames(names: PageNameMap<NamedPage>): SuggestedPage[] {
  const byRel = new Map<string, SuggestedPage>();
  for (const list of names.values()) for (const page of list) byRel.set(page.rel, page);
  return [...byRel.values()];
}

export interface LinkSuggestionMenuProps {
  editor: Editor;
  names: PageNameMap<NamedPage>;
  library: SuggestionLibrary | null | undefined;
  rel: string;
  onOpenChange(open: boolean): void;
}

export function LinkSuggestionMenu({
  editor,
  names,
  library,
  rel,
  onOpenChange,
}: LinkSuggestionMenuProps) {
  const trigger = useEditorState(editor, linkTriggerOf);
  const open = trigger !== null;
  const query = trigger?.query ?? "";
  const pages = useMemo(() => pagesOfNames(names), [names]);
  const items = useMemo(
    () => (open ? linkSuggestionItems(pages, query, library, rel) : []),
    [open, pages, query, library, rel],
  );
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    onOpenChange(open);
  }, [open, onOpenChange]);

  const pick = (reference: LinkReference) => {
    if (!trigger) return;
    editor
      .chain()
      .focus()
      .insertContentAt(
        { from: trigger.from, to: editor.state.selection.from },
        referenceLink(reference),
      )
      .run();
  };

  const { active, sub, subItem, subEntries, set } = useSuggestionNavigation(
    editor,
    open,
    query,
    items,
    pick,
  );
  // The active row stays in view.
  useEffect(() => {
    menu.current
      ?.querySelector<HTMLElement>(`[data-suggestion-index="${active}"]`)
      ?.scrollIntoView?.({ block: "nearest" });
  }, [active, open]);

  // A press outside the menu and its sub-menu closes it.
  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (target?.closest("[data-link-suggestions]")) return;
      dismissLinkTrigger(editor);
    };
    window.addEventListener("pointerdown", onPress, true);
    return () => window.removeEventListener("pointerdown", onPress, true);
  }, [open, editor]);

  if (!trigger) return null;
  const box = caretBox(editor, trigger.from);
  const rows: React.ReactNode[] = [];
  items.forEach((item, i) => {
    const section = sectionOf(item);
    if (i === 0 || sectionOf(items[i - 1]!) !== section) {
      if (i > 0)
        rows.push(<div key={`sep-${i}`} role="separator" className="my-1 h-px bg-border" />);
      rows.push(
        <div key={`head-${i}`} className="px-2 py-1 text-xs text-muted-foreground">
          {section}
        </div>,
      );
    }
    const isActive = i === active;
    const common = {
      role: "menuitem",
      "data-suggestion-index": i,
      "data-active": isActive ? "" : undefined,
      className: cn(
        "flex w-full cursor-default items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm",
        isActive && "bg-accent text-accent-foreground",
      ),
      onMouseDown: (e: React.MouseEvent) => e.preventDefault(),
    };
    if (item.kind === "page") {
      const style = pageTypeStyles[item.page.type];
      rows.push(
        <div
          key={`page-${item.page.rel}`}
          {...common}
          title={item.page.rel}
          onMouseMove={() => !isActive && set({ active: i, sub: null })}
          onClick={() => pick(item.reference)}
        >
          <span className={cn("inline-block size-2 shrink-0", style.dot)} />
          <span className="min-w-0 flex-1 truncate">
            <Highlighted text={item.page.title} query={query} />
          </span>
          <span className="shrink-0 text-xs text-muted-foreground">{style.label}</span>
        </div>,
      );
    } else {
      rows.push(
        <div
          key={`book-${item.book.id}`}
          {...common}
          aria-haspopup="menu"
          aria-expanded={sub?.item === i}
          onMouseEnter={() => sub?.item !== i && set({ active: i, sub: { item: i, entry: -1 } })}
          onClick={() => set({ active: i, sub: { item: i, entry: 0 } })}
        >
          <BookOpen className="size-4 shrink-0 text-muted-foreground" />
          <span className="min-w-0 flex-1 truncate">
            <Highlighted text={item.book.title} query={query} />
          </span>
          <ChevronRight className="size-4 shrink-0 text-muted-foreground" />
        </div>,
      );
    }
  });

  const top = box.top;
  const left = box.left;
  return createPortal(
    <div data-link-suggestions="" onMouseDown={(e) => e.preventDefault()}>
      <div
        ref={menu}
        role="menu"
        aria-label="插入引用"
        className="fixed z-50 w-[288px] overflow-y-auto rounded-xl border bg-popover p-1 shadow-xl"
        style={{ left, top, maxHeight: "min(360px, 60vh)" }}
      >
        {items.length === 0 ? (
          <div className="py-6 text-center text-sm text-muted-foreground">没有匹配的主题或资料</div>
        ) : (
          rows
        )}
      </div>
      {subItem?.kind === "book" && (
        <BookEntriesMenu
          title={subItem.book.title}
          entries={subEntries}
          activeEntry={sub?.entry}
          query={query}
          left={left + 292}
          top={top}
          onActive={(entry) => set({ active, sub: { item: sub!.item, entry } })}
          onPick={pick}
        />
      )}
    </div>,
    document.body,
  );
}

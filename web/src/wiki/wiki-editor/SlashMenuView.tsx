// The "/" menu: the entries for the typed query, grouped, under the caret. The focus stays
// in the editor; the editor hands the menu its arrow keys and Enter.
import type { Editor } from "@tiptap/core";
import type { EditorState } from "@tiptap/pm/state";
import { useEffect, useLayoutEffect, useState } from "react";
import { createPortal } from "react-dom";
import { Command, CommandGroup, CommandItem, CommandList } from "@/components/ui/command";
import { caretBox } from "./caret-box";
import { filterSlashItems, type EditorKind, type SlashItem } from "./slash-items";
import { setSlashKeyHandler, slashMenuKey, type SlashState } from "./slash-trigger";
import { useEditorState } from "./use-editor-state";

interface SlashMenuViewProps {
  editor: Editor;
  kind: EditorKind;
  topicMode: boolean;
  onOpenChange(open: boolean): void;
  openImageBox(): void;
  openCitationPicker(): void;
}

const slashStateOf = (state: EditorState): SlashState | null =>
  slashMenuKey.getState(state) ?? null;

// Runs of entries of one group, in order: a new heading wherever the group changes.
function groupRuns(items: SlashItem[]): { group: string; items: SlashItem[] }[] {
  const runs: { group: string; items: SlashItem[] }[] = [];
  for (const item of items) {
    const last = runs.at(-1);
    if (last?.group === item.group) last.items.push(item);
    else runs.push({ group: item.group, items: [item] });
  }
  return runs;
}

export function SlashMenuView({
  editor,
  kind,
  topicMode,
  onOpenChange,
  openImageBox,
  openCitationPicker,
}: SlashMenuViewProps) {
  const state = useEditorState(editor, slashStateOf);
  const open = state !== null;
  const query = state?.query ?? "";
  const items = open ? filterSlashItems(query, kind, topicMode) : [];
  const [active, setActive] = useState({ query: "", index: 0 });
  // A new query makes the first entry active again.
  const index = active.query === query ? Math.min(active.index, Math.max(items.length - 1, 0)) : 0;

  useEffect(() => {
    onOpenChange(open);
  }, [open, onOpenChange]);

  const run = (item: SlashItem) => {
    if (!state) return;
    const range = { from: state.from, to: editor.state.selection.from };
    item.run({ editor, range, openImageBox, openCitationPicker });
  };

  useLayoutEffect(() => {
    if (!open) return;
    setSlashKeyHandler(editor, (event) => {
      if (items.length === 0 || event.isComposing) return false;
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        const step = event.key === "ArrowDown" ? 1 : -1;
        setActive({ query, index: (index + step + items.length) % items.length });
        return true;
      }
      if (event.key === "Enter") {
        // The index is kept under the count of items, which is not 0 here.
        run(items[index]!);
        return true;
      }
      return false;
    });
    return () => setSlashKeyHandler(editor, null);
  });

  if (!state) return null;
  const box = caretBox(editor, state.from);
  const activeId = items[index]?.id ?? "";
  return createPortal(
    <div
      data-slash-menu=""
      className="fixed z-50 flex w-[320px] flex-col overflow-hidden rounded-xl border bg-popover shadow-xl"
      style={{ left: box.left, top: box.top, maxHeight: "min(320px, 50vh)" }}
      onMouseDown={(e) => e.preventDefault()}
    >
      <div className="flex items-center gap-2 border-b px-3 py-2 text-xs text-muted-foreground">
        <span className="rounded bg-muted px-1.5 font-mono text-foreground">/</span>
        <span className="truncate">{query === "" ? "输入关键词筛选内容" : query}</span>
      </div>
      <Command shouldFilter={false} value={activeId} className="min-h-0 flex-1 rounded-none p-0">
        <CommandList className="max-h-none flex-1">
          {items.length === 0 ? (
            <div className="py-6 text-center text-sm text-muted-foreground">
              没有匹配的内容，试试其他关键词
            </div>
          ) : (
            groupRuns(items).map((run_, n) => (
              <CommandGroup key={`${run_.group}-${n}`} heading={run_.group}>
                {run_.items.map((item) => (
                  <CommandItem
                    key={item.id}
                    value={item.id}
                    data-slash-item={item.id}
                    onMouseDown={(e) => {
                      e.preventDefault();
                      run(item);
                    }}
                    onMouseMove={() => setActive({ query, index: items.indexOf(item) })}
                  >
                    <item.icon />
                    <span className="flex min-w-0 flex-col">
                      <span>{item.title}</span>
                      <span className="truncate text-xs text-muted-foreground">
                        {item.description}
                      </span>
                    </span>
                  </CommandItem>
                ))}
              </CommandGroup>
            ))
          )}
        </CommandList>
      </Command>
      <div className="flex gap-3 border-t px-3 py-1.5 text-[11px] text-muted-foreground">
        <span>↑↓ 选择</span>
        <span>↵ 插入</span>
        <span>Esc 关闭</span>
      </div>
    </div>,
    document.body,
  );
}

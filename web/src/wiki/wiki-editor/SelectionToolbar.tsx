// The toolbar over a selection in an editable editor: bold, italic, a link to a page and,
// where the editor asks for it, a citation of the selection's source. Its buttons keep the
// editor's focus and selection.
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import { Bold, Italic, Link2, Quote, type LucideIcon } from "lucide-react";
import { useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { cn } from "@/lib/utils";

interface ToolbarEntry {
  id: string;
  label: string;
  icon: LucideIcon;
  active?(editor: Editor): boolean;
  run(editor: Editor): void;
}

// The selected text as a link query: block breaks become newlines, other leaves spaces.
export function selectionQuery(editor: Editor): string {
  const { from, to } = editor.state.selection;
  return editor.state.doc.textBetween(from, to, "\n", " ");
}

export const toolbarEntries: ToolbarEntry[] = [
  {
    id: "bold",
    label: "加粗",
    icon: Bold,
    active: (e) => e.isActive("bold"),
    run: (e) => e.chain().focus().toggleBold().run(),
  },
  {
    id: "italic",
    label: "斜体",
    icon: Italic,
    active: (e) => e.isActive("italic"),
    run: (e) => e.chain().focus().toggleItalic().run(),
  },
  {
    id: "wikiLink",
    label: "链接",
    icon: Link2,
    run: (e) => {
      const text = `[[${selectionQuery(e)}`;
      e.chain().focus().insertContent({ type: "text", text }).run();
    },
  },
];

function useToolbarVersion(editor: Editor): string {
  return useSyncExternalStore(
    (changed) => {
      editor.on("transaction", changed);
      editor.on("focus", changed);
      editor.on("blur", changed);
      return () => {
        editor.off("transaction", changed);
        editor.off("focus", changed);
        editor.off("blur", changed);
      };
    },
    // Nothing shows for an empty selection, so typing does not draw the toolbar again.
    () => {
      const { from, to, empty } = editor.state.selection;
      if (empty) return "";
      return `${from}:${to}:${editor.isFocused}:${editor.state.storedMarks?.length ?? 0}`;
    },
  );
}

export function SelectionToolbar({
  editor,
  hidden,
  onCiteParagraph,
}: {
  editor: Editor;
  hidden: boolean;
  onCiteParagraph?: () => void;
}) {
  useToolbarVersion(editor);
  const { selection } = editor.state;
  if (hidden || selection.empty || selection instanceof NodeSelection || !editor.isFocused)
    return null;
  let box: { left: number; top: number };
  try {
    const start = editor.view.coordsAtPos(selection.from);
    box = { left: start.left, top: start.top - 40 };
  } catch {
    return null;
  }
  return createPortal(
    <div
      data-selection-toolbar=""
      className="fixed z-50 flex gap-0.5 rounded-lg border bg-popover p-0.5 shadow-lg"
      style={{ left: box.left, top: Math.max(4, box.top) }}
    >
      {[
        ...toolbarEntries,
        ...(onCiteParagraph
          ? [{ id: "citeParagraph", label: "补出处", icon: Quote, run: onCiteParagraph }]
          : []),
      ].map((entry: ToolbarEntry) => {
        const pressed = entry.active?.(editor) ?? false;
        return (
          <button
            key={entry.id}
            type="button"
            aria-label={entry.label}
            title={entry.label}
            aria-pressed={entry.active ? pressed : undefined}
            data-toolbar={entry.id}
            className={cn(
              "flex size-7 items-center justify-center rounded-md hover:bg-muted [&_svg]:size-4",
              pressed && "bg-muted text-primary",
            )}
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => entry.run(editor)}
          >
            <entry.icon />
          </button>
        );
      })}
    </div>,
    document.body,
  );
}

// A formula drawn by KaTeX; a double click in an editable editor opens its source in a
// one-line input.
import { NodeViewWrapper, type NodeViewProps } from "@tiptap/react";
import katex from "katex";
import "katex/dist/katex.min.css";
import { useMemo, useRef, useState } from "react";
import { cn } from "@/lib/utils";
import { closeOnEnterOrEscape } from "../input-keys";
import { takeMathBlockOpen } from "../math-open";
import { mathRaw, mathSource } from "./math-source";

function render(source: string, display: boolean): string | null {
  try {
    // Errors are drawn in place; only a failure of KaTeX itself falls back to the source.
    return katex.renderToString(source, {
      displayMode: display,
      throwOnError: false,
      trust: false,
    });
  } catch {
    return null;
  }
}

export function MathView({ node, editor, selected, updateAttributes }: NodeViewProps) {
  const display = node.type.name === "mathBlock";
  const raw = String(node.attrs.raw ?? "");
  const source = mathSource(raw, display);
  const html = useMemo(() => render(source, display), [source, display]);
  const [editing, setEditing] = useState(() => display && editor.isEditable && takeMathBlockOpen());
  const [draft, setDraft] = useState(source);
  // Escape and then the blur of the vanishing input must not close it twice.
  const closed = useRef(false);

  const open = () => {
    if (!editor.isEditable) return;
    closed.current = false;
    setDraft(source);
    setEditing(true);
  };
  const close = (save: boolean) => {
    if (closed.current) return;
    closed.current = true;
    setEditing(false);
    if (save && draft !== source) updateAttributes({ raw: mathRaw(draft, display) });
    editor.commands.focus();
  };

  const Tag = display ? "div" : "span";
  return (
    <NodeViewWrapper
      as={Tag}
      className={cn(display ? "my-2 block text-center" : "inline", "wiki-math")}
      data-wiki-math={display ? "block" : "inline"}
    >
      {editing ? (
        <input
          autoFocus
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={(event) => closeOnEnterOrEscape(event, close)}
          onBlur={() => close(true)}
          spellCheck={false}
          className={cn(
            "rounded border border-input bg-background px-1 font-mono text-sm outline-none focus:ring-1 focus:ring-ring",
            display ? "w-full" : "min-w-[8ch]",
          )}
          style={display ? undefined : { width: `${Math.max(8, draft.length + 1)}ch` }}
        />
      ) : (
        <Tag
          title="双击改公式"
          onDoubleClick={open}
          className={cn("rounded-sm", selected && "ring-2 ring-ring")}
        >
          {html === null ? (
            <span className="font-mono text-danger">{raw}</span>
          ) : (
            <span dangerouslySetInnerHTML={{ __html: html }} />
          )}
        </Tag>
      )}
    </NodeViewWrapper>
  );
}

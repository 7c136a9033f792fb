// A citation of one block of another page: a small superscript number; hovering shows the
// cited text with a way to open the source or drop the citation.
import { NodeViewWrapper, type NodeViewProps } from "@tiptap/react";
import { useState, useSyncExternalStore } from "react";
import { Button } from "@/components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { cn } from "@/lib/utils";
import { resolveLinkTarget } from "../../index/page-names";
import { findBlockText } from "../../page/block-ids";
import { pageTypeStyles } from "../../presentation";
import { citationOrdinalsKey, ordinalAt } from "../citation-ordinals";
import { useEditorPage } from "../page-context";
import { usePageText } from "./use-page-text";

const HOVER_DELAY_MS = 300;

function useOrdinal({ editor, getPos }: Pick<NodeViewProps, "editor" | "getPos">): number | null {
  const [last, setLast] = useState<number | null>(null);
  // Subscribed so that the marker draws again when the citations were counted anew.
  useSyncExternalStore(
    (changed) => {
      editor.on("transaction", changed);
      return () => void editor.off("transaction", changed);
    },
    () => citationOrdinalsKey.getState(editor.state)?.version ?? 0,
  );
  const places = citationOrdinalsKey.getState(editor.state);
  const pos = getPos();
  const ordinal = places && typeof pos === "number" ? ordinalAt(places, pos) : null;
  // A marker whose place cannot be found keeps the number it showed.
  if (ordinal !== null && ordinal !== last) setLast(ordinal);
  return ordinal ?? last;
}

export function CitationMarker({ node, editor, getPos, deleteNode }: NodeViewProps) {
  const { names, fromType, onOpenPage } = useEditorPage();
  const ordinal = useOrdinal({ editor, getPos });
  const target = String(node.attrs.target ?? "");
  const blockId = String(node.attrs.blockId);
  const page = resolveLinkTarget(names, target, fromType);
  const [open, setOpen] = useState(false);
  const [reads, setReads] = useState(0);
  const text = usePageText(open && page ? page.rel : null, reads);
  const quote = !page
    ? "来源页面不存在"
    : text.status === "ready"
      ? (findBlockText(text.text, blockId) ?? "来源段落已删除")
      : text.status === "failed"
        ? "来源段落已删除"
        : "读取中…";
  // What the last reading of the page found stays shown while the card is closed.
  const [gone, setGone] = useState(false);
  const goneNow = text.status === "ready" ? findBlockText(text.text, blockId) === null : gone;
  if (goneNow !== gone) setGone(goneNow);

  return (
    <NodeViewWrapper as="span" className="wiki-citation" data-citation="">
      <Popover
        open={open}
        onOpenChange={(next) => {
          setOpen(next);
          // Each opening reads the page text again (through the cache).
          if (next) setReads((n) => n + 1);
        }}
      >
        <PopoverTrigger
          openOnHover
          delay={HOVER_DELAY_MS}
          render={
            <sup
              title={page ? page.rel : "来源页面不存在"}
              className={cn(
                "cursor-default px-0.5 text-[0.7em] font-medium text-primary",
                (!page || gone) && "opacity-50",
              )}
              onMouseDown={(e) => e.preventDefault()}
            />
          }
        >
          {ordinal ?? "?"}
        </PopoverTrigger>
        <PopoverContent
          side="bottom"
          align="start"
          className="w-[280px] p-3 text-sm"
          initialFocus={false}
          finalFocus={false}
        >
          <div className="flex items-center gap-1.5 font-medium">
            {page && <span className={pageTypeStyles[page.type].dot} />}
            <span className="truncate">{page ? page.title : target}</span>
          </div>
          <blockquote className="mt-2 line-clamp-3 border-l-2 pl-2 text-muted-foreground">
            {quote}
          </blockquote>
          <div className="mt-2 flex gap-2">
            {page && (
              <Button
                size="sm"
                variant="outline"
                onClick={() => {
                  setOpen(false);
                  onOpenPage(page.rel, { blockId });
                }}
              >
                打开来源
              </Button>
            )}
            {editor.isEditable && (
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  setOpen(false);
                  deleteNode();
                }}
              >
                去掉出处
              </Button>
            )}
          </div>
        </PopoverContent>
      </Popover>
    </NodeViewWrapper>
  );
}

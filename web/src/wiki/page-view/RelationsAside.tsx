// The relations column beside the panes: 400 px with the local map above the relations while
// one pane is shown, 240 px with the relations alone and the map in a popover while two are.
// When a peek tab is focused the column shows that page's short aside.
import { useEffect, useRef, type ReactNode } from "react";
import { Map as MapIcon, X } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import type { PageNameMap } from "../index/page-names";
import type { WikiPage } from "../index/page-record";
import { relatedConceptsOf } from "../index/queries";
import type { WikiIndex } from "../index/wiki-index";
import { topicStatusLabels } from "../presentation";

export interface RelationsColumnProps {
  // "full" with one pane, "text" with two.
  mode: "full" | "text";
  popover: boolean;
  // An enlarged map handles Escape and presses itself.
  enlarged: boolean;
  onPopover(open: boolean): void;
  // The element the local map is drawn into, placed where the column shows it.
  mapBox: ReactNode;
  children: ReactNode;
}

export function RelationsColumn({
  mode,
  popover,
  enlarged,
  onPopover,
  mapBox,
  children,
}: RelationsColumnProps) {
  const column = useRef<HTMLElement>(null);
  const open = mode === "text" && popover;
  useEffect(() => {
    if (!open || enlarged) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      // Taken before the tabs see it: Escape closes the popover, not a tab.
      e.preventDefault();
      onPopover(false);
    };
    const onPress = (e: PointerEvent) => {
      if (e.target instanceof Node && column.current?.contains(e.target)) return;
      onPopover(false);
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("pointerdown", onPress, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("pointerdown", onPress, true);
    };
  }, [open, enlarged, onPopover]);

  return (
    <aside
      ref={column}
      aria-label="页面关系"
      data-aside={mode}
      className={cn(
        "relative flex shrink-0 flex-col border-l border-border/60",
        mode === "full" ? "w-[400px]" : "w-[240px]",
      )}
    >
      <div className="min-h-0 flex-1 overflow-y-auto p-3">
        {mode === "full" ? (
          <div className="space-y-3">
            {mapBox}
            {children}
          </div>
        ) : (
          <>
            <Button
              variant={open ? "secondary" : "outline"}
              size="sm"
              aria-expanded={open}
              onClick={() => onPopover(!open)}
            >
              <MapIcon />
              局部关系图
            </Button>
            {children}
          </>
        )}
      </div>
      {open && (
        <div
          role="dialog"
          aria-label="局部关系图"
          data-map-popover=""
          className="absolute top-2 right-full z-30 mr-2 flex max-h-[calc(100%-1rem)] w-[400px] flex-col overflow-y-auto rounded-lg border border-border/60 bg-background p-3 shadow-xl"
        >
          <div className="mb-2 flex justify-end">
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label="关闭"
              title="关闭"
              onClick={() => onPopover(false)}
            >
              <X />
            </Button>
          </div>
          {mapBox}
          {children}
        </div>
      )}
    </aside>
  );
}

// The aside of a page shown in a peek tab: its learning status for a question page and the
// concept pages it is related to, each opening as a peek.
export function PeekAside({
  page,
  index,
  names,
  onOpenPage,
}: {
  page: WikiPage;
  index: WikiIndex;
  names: PageNameMap<WikiPage>;
  onOpenPage(rel: string): void;
}) {
  const concepts = relatedConceptsOf(page, index, names);
  const status = page.type === "question" ? topicStatusLabels[page.status] : null;
  return (
    <div className="space-y-3 text-sm" data-peek-aside={page.rel}>
      {status && (
        <p className="flex items-center gap-2 text-xs text-muted-foreground">
          <span className={cn("inline-block size-2 rounded-full", status.dot)} />
          {status.label}
        </p>
      )}
      {concepts.length > 0 && <ConceptChips concepts={concepts} onOpenPage={onOpenPage} />}
    </div>
  );
}

// "相关概念" with one chip per concept page; the tooltip is its rel.
export function ConceptChips({
  concepts,
  onOpenPage,
}: {
  concepts: WikiPage[];
  onOpenPage(rel: string): void;
}) {
  return (
    <div>
      <h3 className="mb-1 text-xs font-medium text-muted-foreground">相关概念</h3>
      <div className="flex flex-wrap gap-1.5">
        {concepts.map((c) => (
          <button
            key={c.rel}
            type="button"
            title={c.rel}
            className="rounded-full bg-type-article/10 px-2 py-0.5 text-xs hover:bg-type-article/20"
            onClick={() => onOpenPage(c.rel)}
          >
            {c.title}
          </button>
        ))}
      </div>
    </div>
  );
}

// The table of contents, at the top right of the window over the reading stage.
import { useEffect, useRef } from "react";
import { X } from "lucide-react";
import type { TocEntry } from "@/library/types";
import { useLatest } from "@/lib/use-latest";
import { cn } from "@/lib/utils";

// The toggle in the reader header carries this mark, so a press on it is not an outside press.
export const TOC_TRIGGER_ATTRIBUTE = "data-toc-trigger";
const ACTIVE_SCROLL_DELAY_MS = 120;
// Entries nested deeper than this are drawn at this level's indentation: every entry shows.
const DRAWN_LEVELS = 3;

export interface TocPanelProps {
  toc: readonly TocEntry[];
  activeHref: string | null;
  onSelect(href: string): void;
  onClose(): void;
}

export function TocPanel({ toc, activeHref, onSelect, onClose }: TocPanelProps) {
  const panel = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const close = useLatest(onClose);

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (!target || panel.current?.contains(target)) return;
      if (target.closest?.(`[${TOC_TRIGGER_ATTRIBUTE}]`)) return;
      close.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close.current();
    };
    document.addEventListener("mousedown", onPress);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPress);
      window.removeEventListener("keydown", onKey);
    };
  }, [close]);

  useEffect(() => {
    if (!activeHref) return;
    const timer = setTimeout(() => {
      const active = list.current?.querySelector<HTMLElement>('[aria-current="true"]');
      active?.scrollIntoView?.({ block: "center", behavior: "smooth" });
    }, ACTIVE_SCROLL_DELAY_MS);
    return () => clearTimeout(timer);
  }, [activeHref]);

  const select = (href: string) => {
    onSelect(href);
    onClose();
  };

  return (
    <div
      ref={panel}
      role="dialog"
      aria-label="目录"
      data-wheel-passthrough=""
      className="fixed top-[46px] right-2 z-40 flex max-h-[calc(100vh-102px)] w-[300px] flex-col rounded-xl border border-border/60 bg-popover text-popover-foreground shadow-xl"
    >
      <div className="flex shrink-0 items-center justify-between border-b border-border/60 px-4 py-2.5">
        <span className="text-sm font-medium">目录</span>
        <button
          type="button"
          aria-label="关闭目录"
          onClick={onClose}
          className="rounded-md p-1 text-muted-foreground hover:bg-muted"
        >
          <X className="size-4" />
        </button>
      </div>
      <div ref={list} className="min-h-0 overflow-y-auto py-1">
        {toc.length === 0 ? (
          <p className="px-4 py-6 text-center text-sm text-muted-foreground">暂无目录</p>
        ) : (
          <TocEntries entries={toc} depth={0} activeHref={activeHref} onSelect={select} />
        )}
      </div>
    </div>
  );
}

// A heading without an address of its own leads to its first entry that has one.
function firstHref(entries: readonly TocEntry[]): string {
  for (const entry of entries) {
    const href = entry.href || firstHref(entry.subitems);
    if (href) return href;
  }
  return "";
}

function TocEntries({
  entries,
  depth,
  activeHref,
  onSelect,
}: {
  entries: readonly TocEntry[];
  depth: number;
  activeHref: string | null;
  onSelect(href: string): void;
}) {
  return (
    <ul>
      {entries.map((entry, i) => {
        const active = activeHref !== null && entry.href === activeHref;
        return (
          <li key={`${entry.id}-${i}`}>
            <button
              type="button"
              aria-current={active ? "true" : undefined}
              onClick={() => onSelect(entry.href || firstHref(entry.subitems))}
              style={{ paddingLeft: 16 + 16 * Math.min(depth, DRAWN_LEVELS - 1) }}
              className={cn(
                "relative block w-full py-1.5 pr-4 text-left text-sm hover:bg-muted",
                active &&
                  "font-medium text-primary before:absolute before:inset-y-1 before:left-0 before:w-[3px] before:rounded-full before:bg-primary",
              )}
            >
              {entry.label}
            </button>
            {entry.subitems.length > 0 && (
              <TocEntries
                entries={entry.subitems}
                depth={depth + 1}
                activeHref={activeHref}
                onSelect={onSelect}
              />
            )}
          </li>
        );
      })}
    </ul>
  );
}

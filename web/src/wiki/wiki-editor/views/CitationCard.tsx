// The card a citation marker shows while hovered: the cited page and block text, with a way
// to open the source or drop the citation. Each card is its own React root, mounted the
// first time it opens, so that a page of many citations draws none of them until asked.
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { Button } from "@/components/ui/button";
import { Popover, PopoverContent } from "@/components/ui/popover";
import type { NamedPage } from "../../index/page-names";
import { findBlockText } from "../../page/block-ids";
import { pageTypeStyles } from "../../presentation";
import { readPageCached } from "../page-text-cache";

export interface CitationCardProps {
  anchor: HTMLElement;
  open: boolean;
  // Counts the openings: each reads the page text again (through the cache).
  reads: number;
  root: string | null;
  page: NamedPage | null;
  target: string;
  blockId: string;
  editable: boolean;
  onClose(): void;
  onPointerEnter(): void;
  onPointerLeave(): void;
  onOpenSource(): void;
  onDrop(): void;
  // Whether the block was missing from the page when it was last read.
  onGone(gone: boolean): void;
}

type Text = { key: string; text: string | null };

function CitationCard(props: CitationCardProps) {
  const { anchor, open, reads, root, page, target, blockId, editable, onGone } = props;
  const rel = page?.rel ?? null;
  const key = `${root ?? ""}\u0000${rel ?? ""}\u0000${reads}`;
  const [text, setText] = useState<Text | null>(null);

  useEffect(() => {
    if (!open || rel === null || root === null) return;
    let live = true;
    readPageCached(root, rel).then(
      (read) => live && setText({ key, text: read }),
      () => live && setText({ key, text: null }),
    );
    return () => {
      live = false;
    };
  }, [open, root, rel, key]);

  const read = text?.key === key ? text : null;
  const found = read?.text != null ? findBlockText(read.text, blockId) : null;
  useEffect(() => {
    if (read?.text != null) onGone(found === null);
  }, [read, found, onGone]);

  const quote = !page
    ? "来源页面不存在"
    : root === null || (read && found === null)
      ? "来源段落已删除"
      : read
        ? found
        : "读取中…";

  return (
    <Popover open={open} onOpenChange={(next) => !next && props.onClose()}>
      <PopoverContent
        anchor={anchor}
        side="bottom"
        align="start"
        className="w-[280px] p-3 text-sm"
        initialFocus={false}
        finalFocus={false}
        onMouseEnter={props.onPointerEnter}
        onMouseLeave={props.onPointerLeave}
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
            <Button size="sm" variant="outline" onClick={props.onOpenSource}>
              打开来源
            </Button>
          )}
          {editable && (
            <Button size="sm" variant="ghost" onClick={props.onDrop}>
              去掉出处
            </Button>
          )}
        </div>
      </PopoverContent>
    </Popover>
  );
}

export interface CitationCardHost {
  render(props: CitationCardProps): void;
  unmount(): void;
}

export function mountCitationCard(): CitationCardHost {
  const host = document.createElement("div");
  host.style.display = "contents";
  document.body.append(host);
  const root = createRoot(host);
  return {
    render: (props) => root.render(<CitationCard {...props} />),
    // A node view may be destroyed while React is drawing: unmount after that.
    unmount: () =>
      queueMicrotask(() => {
        root.unmount();
        host.remove();
      }),
  };
}

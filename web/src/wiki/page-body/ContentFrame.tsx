// The column a question page's body is read in: a sticky bar with the breadcrumb and the
// outline switch, the header and body in a card, and the outline beside them while shown.
import { useRef, useState, type ReactNode, type RefObject } from "react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { DocumentOutline } from "./DocumentOutline";

export interface ContentFrameProps {
  header: ReactNode;
  breadcrumb: ReactNode;
  scrollerRef: RefObject<HTMLElement | null>;
  compact?: boolean;
  children: ReactNode;
}

export function ContentFrame({
  header,
  breadcrumb,
  scrollerRef,
  compact = false,
  children,
}: ContentFrameProps) {
  const [outline, setOutline] = useState(false);
  const body = useRef<HTMLDivElement>(null);
  return (
    <div
      className={cn(
        "mx-auto w-full px-6 pb-10",
        outline ? "max-w-[1000px]" : "max-w-[800px]",
        compact ? "pt-0" : "pt-2",
      )}
    >
      <div className="sticky top-0 z-10 flex items-center gap-2 bg-background/95 py-3">
        <div className="flex min-w-0 flex-1 items-center gap-2">{breadcrumb}</div>
        <Button
          variant={outline ? "secondary" : "ghost"}
          size="sm"
          aria-pressed={outline}
          onClick={() => setOutline(!outline)}
        >
          目录
        </Button>
      </div>
      <div className="flex items-start gap-4">
        <div className={cn("min-w-0 flex-1", compact ? "space-y-2" : "space-y-4")}>
          {header}
          <div ref={body}>{children}</div>
        </div>
        {outline && (
          <aside className="sticky top-14 w-[clamp(140px,22%,220px)] shrink-0">
            <DocumentOutline bodyRef={body} scrollerRef={scrollerRef} />
          </aside>
        )}
      </div>
    </div>
  );
}

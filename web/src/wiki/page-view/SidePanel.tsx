// The side panel of a question page: 288 px wide, or 48 px collapsed, showing the topic's
// materials or its relations; the relations are only drawn while shown. In the compact frame
// it spans the width above the page, its list at most 18rem high. After a toggle the focus
// moves to the other toggle.
import { useEffect, useRef, type ReactNode } from "react";
import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import type { SideView } from "./page-frame";

export interface SidePanelProps {
  view: SideView;
  collapsed: boolean;
  compact: boolean;
  onView(view: SideView): void;
  onCollapse(collapsed: boolean): void;
  materials: ReactNode;
  relations: ReactNode;
}

export function SidePanel({
  view,
  collapsed,
  compact,
  onView,
  onCollapse,
  materials,
  relations,
}: SidePanelProps) {
  const expand = useRef<HTMLButtonElement>(null);
  const collapse = useRef<HTMLButtonElement>(null);
  const moved = useRef(false);
  useEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    (collapsed ? expand : collapse).current?.focus();
  }, [collapsed]);
  const toggle = (next: boolean) => {
    moved.current = true;
    onCollapse(next);
  };
  const list = cn("min-h-0 flex-1 overflow-y-auto", compact && "max-h-[18rem]");
  return (
    <aside
      aria-label="主题资料与关系"
      data-compact={compact ? "" : undefined}
      className={cn(
        "flex shrink-0 flex-col border-border/60",
        compact ? "w-full border-b" : cn("border-r", collapsed ? "w-12" : "w-72"),
      )}
    >
      {collapsed ? (
        <Button
          ref={expand}
          variant="ghost"
          size="icon"
          className="m-1.5"
          aria-label="展开资料与关系"
          title="展开资料与关系"
          onClick={() => toggle(false)}
        >
          <PanelLeftOpen />
        </Button>
      ) : (
        <>
          <div className="flex items-center gap-2 px-3 py-2">
            <div role="group" aria-label="主题辅助视图" className="flex flex-1 gap-1">
              {(["资料", "关系"] as const).map((name) => (
                <Button
                  key={name}
                  variant={view === name ? "secondary" : "ghost"}
                  size="sm"
                  aria-pressed={view === name}
                  onClick={() => onView(name)}
                >
                  {name}
                </Button>
              ))}
            </div>
            <Button
              ref={collapse}
              variant="ghost"
              size="icon-sm"
              aria-label="收起资料与关系"
              title="收起资料与关系"
              onClick={() => toggle(true)}
            >
              <PanelLeftClose />
            </Button>
          </div>
          <div className={list} hidden={view !== "资料"}>
            {materials}
          </div>
          <div className={list} hidden={view !== "关系"}>
            {view === "关系" && relations}
          </div>
        </>
      )}
    </aside>
  );
}

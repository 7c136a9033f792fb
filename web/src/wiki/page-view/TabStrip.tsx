// One pane's strip: back and forward for the active tab, the tabs with their marks, close
// buttons and context menus, and the pane's own close button when the view is split.
import { ChevronLeft, ChevronRight, Pin, X } from "lucide-react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import {
  ContextMenu,
  ContextMenuContent,
  ContextMenuItem,
  ContextMenuTrigger,
} from "@/components/ui/context-menu";
import { cn } from "@/lib/utils";
import type { WikiIndex } from "../index/wiki-index";
import { pageTypeOf } from "../page/page-type";
import { pageTypeStyles } from "../presentation";
import type { PagePane, PageTab, PageTabsAction } from "./page-tabs";
import type { TabDrag } from "./use-tab-drag";

export interface TabStripProps {
  pane: PagePane;
  split: boolean;
  mainTitle: string;
  index: WikiIndex;
  dispatch(action: PageTabsAction): void;
  otherPane: string | null;
  onOpenWhole(rel: string): void;
  drag: TabDrag;
}

export const tabTitleOf = (tab: PageTab, index: WikiIndex, mainTitle: string) =>
  tab.main ? mainTitle : (index.byRel.get(tab.rel)?.title ?? tab.rel);

const fileTitle = (rel: string) => rel.split("/").at(-1)!.replace(/\.md$/i, "");

async function copyLink(tab: PageTab, index: WikiIndex) {
  const title = index.byRel.get(tab.rel)?.title ?? fileTitle(tab.rel);
  try {
    await navigator.clipboard.writeText(`[[${title}]]`);
    toast.success("已复制");
  } catch {
    toast.error("复制失败");
  }
}

export function TabStrip({
  pane,
  split,
  mainTitle,
  index,
  dispatch,
  otherPane,
  onOpenWhole,
  drag,
}: TabStripProps) {
  const active = pane.tabs.find((t) => t.id === pane.activeId);
  return (
    <div
      className="flex h-[38px] shrink-0 items-center gap-1 border-b border-border/60 px-1.5"
      data-tab-strip={pane.id}
    >
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label="后退"
        title="后退"
        disabled={!active || active.cursor <= 0}
        onClick={() => active && dispatch({ type: "back", tabId: active.id })}
      >
        <ChevronLeft />
      </Button>
      <Button
        variant="ghost"
        size="icon-sm"
        aria-label="前进"
        title="前进"
        disabled={!active || active.cursor >= active.history.length - 1}
        onClick={() => active && dispatch({ type: "forward", tabId: active.id })}
      >
        <ChevronRight />
      </Button>
      <div role="tablist" className="flex min-w-0 flex-1 items-center gap-1 overflow-x-auto">
        {pane.tabs.map((tab, i) => {
          const title = tabTitleOf(tab, index, mainTitle);
          const type = index.byRel.get(tab.rel)?.type ?? pageTypeOf(tab.rel);
          const isActive = tab.id === pane.activeId;
          const unpinnedRight = pane.tabs.slice(i + 1).some((t) => !t.pinned);
          return (
            <ContextMenu key={tab.id}>
              <ContextMenuTrigger
                render={<div />}
                role="tab"
                aria-selected={isActive}
                data-tab-id={tab.id}
                data-tab-rel={tab.rel}
                title={tab.rel}
                className={cn(
                  "group flex h-[26px] shrink-0 cursor-default items-center gap-1.5 rounded-md px-2 text-xs",
                  tab.main ? "max-w-[160px]" : "max-w-[200px]",
                  isActive ? "bg-muted font-medium" : "hover:bg-muted/60",
                )}
                style={drag.styleOf(pane.id, tab.id)}
                onPointerDown={(e) => !tab.main && drag.press(e, pane.id, tab.id)}
                onClick={() => {
                  if (!drag.wasDragged())
                    dispatch({ type: "activate", pane: pane.id, tabId: tab.id });
                }}
              >
                {type && (
                  <span className={cn("inline-block size-2 shrink-0", pageTypeStyles[type].dot)} />
                )}
                <span className="min-w-0 truncate">{title}</span>
                {tab.main ? (
                  <Pin className="size-3 shrink-0 opacity-60" aria-label="主题页固定在这里" />
                ) : tab.pinned ? (
                  <Pin className="size-3 shrink-0 opacity-60" aria-label={`${title} 已钉住`} />
                ) : (
                  <button
                    type="button"
                    title="关闭"
                    aria-label={`关闭 ${title}`}
                    className={cn(
                      "rounded p-0.5 hover:bg-foreground/10 focus:opacity-100 group-hover:opacity-100",
                      isActive ? "opacity-100" : "opacity-0",
                    )}
                    onPointerDown={(e) => e.stopPropagation()}
                    onClick={(e) => {
                      e.stopPropagation();
                      dispatch({ type: "close", tabId: tab.id });
                    }}
                  >
                    <X className="size-3" />
                  </button>
                )}
              </ContextMenuTrigger>
              <ContextMenuContent>
                <ContextMenuItem
                  disabled={tab.main}
                  onClick={() => dispatch({ type: "close", tabId: tab.id })}
                >
                  关闭
                </ContextMenuItem>
                {pane.tabs.length >= 2 && (
                  <ContextMenuItem onClick={() => dispatch({ type: "closeOthers", tabId: tab.id })}>
                    关闭其他
                  </ContextMenuItem>
                )}
                {unpinnedRight && (
                  <ContextMenuItem onClick={() => dispatch({ type: "closeRight", tabId: tab.id })}>
                    关闭右侧标签
                  </ContextMenuItem>
                )}
                <ContextMenuItem
                  disabled={tab.main}
                  onClick={() => dispatch({ type: "togglePin", tabId: tab.id })}
                >
                  {tab.pinned ? "取消钉住" : "钉住"}
                </ContextMenuItem>
                {otherPane === null ? (
                  <ContextMenuItem
                    disabled={tab.main}
                    onClick={() => dispatch({ type: "split", tabId: tab.id, side: "right" })}
                  >
                    在右侧分屏打开
                  </ContextMenuItem>
                ) : (
                  <ContextMenuItem
                    disabled={tab.main}
                    onClick={() => dispatch({ type: "moveToPane", tabId: tab.id, pane: otherPane })}
                  >
                    移到另一栏
                  </ContextMenuItem>
                )}
                <ContextMenuItem disabled={tab.main} onClick={() => onOpenWhole(tab.rel)}>
                  在本页打开
                </ContextMenuItem>
                <ContextMenuItem onClick={() => void copyLink(tab, index)}>
                  复制页面链接
                </ContextMenuItem>
              </ContextMenuContent>
            </ContextMenu>
          );
        })}
      </div>
      {split && (
        <Button
          variant="ghost"
          size="sm"
          className="h-7 shrink-0 px-2 text-xs"
          onClick={() => dispatch({ type: "closePane", pane: pane.id })}
        >
          关闭此栏
        </Button>
      )}
    </div>
  );
}

// The panes of a tabbed page frame, one or two side by side, each with its tab strip and
// the panels of its tabs: the main page's section and the peek tabs' pages.
import type { ReactNode, RefObject } from "react";
import { cn } from "@/lib/utils";
import type { PageNameMap } from "../index/page-names";
import type { WikiPage } from "../index/page-record";
import type { WikiIndex } from "../index/wiki-index";
import type { OpenPageOptions } from "../wiki-editor/page-context";
import type { PageTab, PageTabsAction, PageTabsState } from "./page-tabs";
import { PeekPage } from "./PeekPage";
import { TabStrip } from "./TabStrip";
import type { TabDrag } from "./use-tab-drag";

export interface PagePanesProps {
  state: PageTabsState;
  dispatch(action: PageTabsAction): void;
  drag: TabDrag;
  // The element tabs are dragged over to split the frame.
  zone: RefObject<HTMLDivElement | null>;
  // The main page's panel, the element its section scrolls in.
  scroller: RefObject<HTMLDivElement | null>;
  mainTitle: string;
  // The main page's section.
  mainSection: ReactNode;
  index: WikiIndex;
  names: PageNameMap<WikiPage>;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
}

export function PagePanes({
  state,
  dispatch,
  drag,
  zone,
  scroller,
  mainTitle,
  mainSection,
  index,
  names,
  onOpenPage,
  onOpenBook,
}: PagePanesProps) {
  const split = state.panes.length > 1;
  // A link inside a peek tab turns that tab to the page, unless the tab is pinned or the
  // link asks to open behind.
  const openFromTab =
    (tab: PageTab, pane: string) =>
    (target: string, options: OpenPageOptions = {}) => {
      if (options.background || tab.pinned) {
        dispatch({
          type: "open",
          rel: target,
          pane,
          ...(tab.readOnly && { readOnly: true }),
          ...(options.blockId && { blockId: options.blockId }),
          ...(options.background && { background: true }),
        });
      } else {
        dispatch({
          type: "navigate",
          tabId: tab.id,
          rel: target,
          ...(options.blockId && { blockId: options.blockId }),
        });
      }
    };
  const focus = (pane: string) => {
    if (state.focusedPane !== pane) dispatch({ type: "focusPane", pane });
  };
  const send = (action: PageTabsAction) => dispatch(action);

  return (
    <div ref={zone} className="relative flex h-full min-h-0 min-w-0 flex-1">
      {state.panes.map((pane) => {
        const other = state.panes.find((p) => p.id !== pane.id)?.id ?? null;
        return (
          <section
            key={pane.id}
            aria-label="标签栏"
            data-pane={pane.id}
            data-focused={split && pane.id === state.focusedPane ? "" : undefined}
            className={cn(
              "flex h-full min-h-0 min-w-0 flex-1 flex-col",
              split &&
                pane.id === state.focusedPane &&
                "outline outline-1 -outline-offset-1 outline-ring/50",
              split && pane !== state.panes[0] && "border-l border-border/60",
            )}
            onPointerDownCapture={() => focus(pane.id)}
            onFocusCapture={() => focus(pane.id)}
          >
            <TabStrip
              pane={pane}
              split={split}
              mainTitle={mainTitle}
              index={index}
              dispatch={send}
              otherPane={other}
              onOpenWhole={onOpenPage}
              drag={drag}
            />
            {pane.tabs.map((tab) => (
              <div
                key={tab.id}
                ref={tab.main ? scroller : undefined}
                role="tabpanel"
                hidden={tab.id !== pane.activeId}
                data-tab-panel={tab.rel}
                className="min-h-0 flex-1 overflow-y-auto [scrollbar-width:thin]"
              >
                {tab.main ? (
                  mainSection
                ) : (
                  <PeekPage
                    rel={tab.rel}
                    readOnly={tab.readOnly}
                    index={index}
                    names={names}
                    anchor={state.anchor}
                    onAnchorDone={() => dispatch({ type: "clearAnchor" })}
                    onOpenPage={openFromTab(tab, pane.id)}
                    onOpenBook={onOpenBook}
                  />
                )}
              </div>
            ))}
          </section>
        );
      })}
      {drag.edge && (
        <div
          className={cn(
            "pointer-events-none absolute inset-y-0 flex w-[15%] items-center justify-center border-2 border-dashed border-primary/60 bg-primary/5 text-xs text-primary",
            drag.edge === "left" ? "left-0" : "right-0",
          )}
        >
          分屏打开
        </div>
      )}
    </div>
  );
}

// The frame of a main page. On a wide window it is a tabbed workspace: links followed from
// the page open as peek tabs beside it, in one pane or two, each tab with its own history;
// the arrangement is kept per main page. On a narrow one it is the page alone, and links
// navigate the whole screen.
import { useCallback, useMemo, useRef, type ReactNode } from "react";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import type { PageNameMap } from "../index/page-names";
import type { WikiPage } from "../index/page-record";
import type { WikiIndex } from "../index/wiki-index";
import type { OpenPageOptions } from "../wiki-editor/page-context";
import { wikiIndexStore } from "../wiki-index-store";
import { wikiTreeStore } from "../wiki-tree-store";
import { peekRels, type PageTab, type PageTabsAction } from "./page-tabs";
import { PeekPage } from "./PeekPage";
import { TabStrip } from "./TabStrip";
import { usePageTabs, type PeekOptions } from "./use-page-tabs";
import { useTabKeys } from "./use-tab-keys";
import { useTabDrag } from "./use-tab-drag";

const NO_PEEKS: readonly string[] = [];

export type OpenPage = (rel: string, options?: PeekOptions) => void;

export interface PageViewProps {
  rel: string;
  title: string;
  index: WikiIndex;
  names: PageNameMap<WikiPage>;
  // The main page's content, given the operation its links open pages with and the pages
  // open in peek tabs (the map marks them).
  main(openPage: OpenPage, peeks: readonly string[]): ReactNode;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
}

export function PageView({
  rel,
  title,
  index,
  names,
  main,
  onOpenPage,
  onOpenBook,
}: PageViewProps) {
  // Until the folder has been indexed, no page counts as existing: a stored arrangement read
  // against a partial index would lose its tabs.
  const root = useStore(wikiTreeStore, (s) => s.root);
  const indexed = useStore(wikiIndexStore, (s) => s.indexedRoot) === root && root !== null;
  const exists = useCallback((r: string) => indexed && index.byRel.has(r), [indexed, index]);
  const tabs = usePageTabs(rel, exists);
  const { state, enabled, dispatch } = tabs;
  const zone = useRef<HTMLDivElement>(null);
  const drag = useTabDrag(state, dispatch, zone);
  useTabKeys(tabs);

  const peekKey = peekRels(state).join("\u0000");
  const peeks = useMemo(() => (peekKey === "" ? NO_PEEKS : peekKey.split("\u0000")), [peekKey]);
  const mainPane = state.panes.find((p) => p.tabs.some((t) => t.main))?.id;
  const openFromMain = useCallback<OpenPage>(
    (target, options = {}) =>
      dispatch({
        type: "open",
        rel: target,
        ...(mainPane && { pane: mainPane }),
        ...(options.readOnly && { readOnly: true }),
        ...(options.blockId && { blockId: options.blockId }),
        ...(options.background && { background: true }),
      }),
    [dispatch, mainPane],
  );

  if (!enabled) return <>{main(onOpenPage, NO_PEEKS)}</>;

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
  const split = state.panes.length > 1;
  const focus = (pane: string) => {
    if (state.focusedPane !== pane) dispatch({ type: "focusPane", pane });
  };
  const send = (action: PageTabsAction) => dispatch(action);

  return (
    <div ref={zone} className="relative flex h-full min-h-0 min-w-0 flex-1" data-slot="page-view">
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
              mainTitle={title}
              index={index}
              dispatch={send}
              otherPane={other}
              onOpenWhole={onOpenPage}
              drag={drag}
            />
            {pane.tabs.map((tab) => (
              <div
                key={tab.id}
                role="tabpanel"
                hidden={tab.id !== pane.activeId}
                data-tab-panel={tab.rel}
                className="min-h-0 flex-1 overflow-y-auto [scrollbar-width:thin]"
              >
                {tab.main ? (
                  main(openFromMain, peeks)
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

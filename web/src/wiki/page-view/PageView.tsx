// The frame of a main page. On a wide window it is a tabbed workspace: links followed from
// the page open as peek tabs beside it, in one pane or two, each tab with its own history;
// the arrangement is kept per main page. Beside the panes stand the topic's side panel or the
// relations column, both following the focused tab. On a narrow one it is the page alone in
// one scrolling column, and links navigate the whole screen.
import {
  useCallback,
  useMemo,
  useReducer,
  useRef,
  useState,
  type ReactNode,
  type RefObject,
} from "react";
import { useStore } from "@/lib/store";
import type { PageNameMap } from "../index/page-names";
import type { WikiPage } from "../index/page-record";
import type { WikiIndex } from "../index/wiki-index";
import { wikiIndexStore } from "../wiki-index-store";
import { wikiTreeStore } from "../wiki-tree-store";
import { initialPageFrame, pageFrameReducer, type MapPlace } from "./page-frame";
import { focusedPeekRel, peekRels } from "./page-tabs";
import { PagePanes } from "./PagePanes";
import { PeekAside, RelationsColumn } from "./RelationsAside";
import { SidePanel } from "./SidePanel";
import { usePageMap, type PageMapOptions } from "./use-page-map";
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
  // The main page's section, given the operation its links open pages with and the element
  // it scrolls in.
  main(openPage: OpenPage, scroller: RefObject<HTMLDivElement | null>): ReactNode;
  // The main page's relations, if it has any beside its map.
  aside?(openPage: OpenPage): ReactNode;
  // The side panel's materials, given the operation that opens a material read-only and the
  // page of the focused peek tab.
  left?(openMaterial: (rel: string) => void, focusedRel: string | null): ReactNode;
  // Absent while the page has no map (an output document the index does not know yet).
  map?: PageMapOptions;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
}

export function PageView({
  rel,
  title,
  index,
  names,
  main,
  aside,
  left,
  map,
  onOpenPage,
  onOpenBook,
}: PageViewProps) {
  // Until the folder has been indexed, no page counts as existing: a stored arrangement read
  // against a partial index would lose its tabs.
  const root = useStore(wikiTreeStore, (s) => s.root);
  const indexed = useStore(wikiIndexStore, (s) => s.indexedRoot) === root && root !== null;
  const exists = useCallback((r: string) => indexed && index.byRel.has(r), [indexed, index]);
  const tabs = usePageTabs(rel, exists);
  const { state, enabled, dispatch, openPeek } = tabs;
  const zone = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const drag = useTabDrag(state, dispatch, zone);
  useTabKeys(tabs);

  // Another root or main page starts the frame afresh: map small, side panel on its materials.
  const [frame, frameDispatch] = useReducer(pageFrameReducer, initialPageFrame);
  const frameKey = `${root}\u0000${rel}`;
  const [shownKey, setShownKey] = useState(frameKey);
  if (shownKey !== frameKey) {
    setShownKey(frameKey);
    frameDispatch({ type: "reset" });
  }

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

  // The aside and the materials follow the focused tab while it shows a page of the index.
  const focusedRel = enabled ? focusedPeekRel(state) : null;
  const focusedPage = focusedRel !== null ? index.byRel.get(focusedRel) : undefined;
  const openAsPeek = (target: string) => (enabled ? openPeek(target) : onOpenPage(target));
  const asideContent = focusedPage ? (
    <PeekAside page={focusedPage} index={index} names={names} onOpenPage={openAsPeek} />
  ) : (
    aside?.(enabled ? openFromMain : onOpenPage)
  );
  const hasAside = map !== undefined || focusedPage !== undefined || aside !== undefined;

  const split = state.panes.length > 1;
  const place: MapPlace = left ? "side" : enabled && split ? "popover" : "aside";
  const onPopover = useCallback((open: boolean) => frameDispatch({ type: "popover", open }), []);
  const { mapBox, knowledgeMap } = usePageMap({
    rel,
    frameKey,
    map,
    index,
    names,
    frame,
    frameDispatch,
    place,
    openRels: enabled ? peeks : NO_PEEKS,
    onOpenPage: openAsPeek,
    onOpenBook,
  });

  const sidePanel =
    left &&
    ((compact: boolean) => (
      <SidePanel
        view={frame.view}
        collapsed={frame.collapsed}
        compact={compact}
        onView={(view) => frameDispatch({ type: "view", view })}
        onCollapse={(collapsed) => frameDispatch({ type: "collapse", collapsed })}
        materials={left(
          (target) => (enabled ? openPeek(target, { readOnly: true }) : onOpenPage(target)),
          focusedRel,
        )}
        relations={
          <div className="space-y-3 p-3">
            {mapBox}
            {asideContent}
          </div>
        }
      />
    ));

  // The compact frame: one scrolling column, the side panel above the page or the relations
  // beside it (under it on a narrow screen).
  if (!enabled)
    return (
      <div
        ref={scroller}
        data-slot="page-view"
        data-compact=""
        className="h-full min-h-0 min-w-0 flex-1 overflow-y-auto [scrollbar-width:thin]"
      >
        {sidePanel ? (
          <>
            {sidePanel(true)}
            {<MainSection main={main} open={onOpenPage} scroller={scroller} />}
          </>
        ) : !hasAside ? (
          <MainSection main={main} open={onOpenPage} scroller={scroller} />
        ) : (
          <div className="flex flex-col md:flex-row md:items-start">
            <div className="min-w-0 flex-1">
              {<MainSection main={main} open={onOpenPage} scroller={scroller} />}
            </div>
            <aside
              aria-label="页面关系"
              data-aside="compact"
              className="shrink-0 space-y-3 border-border/60 p-3 max-md:border-t md:w-[400px]"
            >
              {mapBox}
              {asideContent}
            </aside>
          </div>
        )}
        {knowledgeMap}
      </div>
    );

  return (
    <div className="flex h-full min-h-0 min-w-0 flex-1" data-slot="page-view">
      {sidePanel && sidePanel(false)}
      <PagePanes
        state={state}
        dispatch={dispatch}
        drag={drag}
        zone={zone}
        scroller={scroller}
        mainTitle={title}
        mainSection={<MainSection main={main} open={openFromMain} scroller={scroller} />}
        index={index}
        names={names}
        onOpenPage={onOpenPage}
        onOpenBook={onOpenBook}
      />
      {!sidePanel && hasAside && (
        <RelationsColumn
          mode={split ? "text" : "full"}
          popover={frame.popover}
          enlarged={frame.enlarged}
          onPopover={onPopover}
          mapBox={mapBox}
        >
          {asideContent}
        </RelationsColumn>
      )}
      {knowledgeMap}
    </div>
  );
}

// The main page's section, built where the frame puts it.
function MainSection({
  main,
  open,
  scroller,
}: {
  main: PageViewProps["main"];
  open: OpenPage;
  scroller: RefObject<HTMLDivElement | null>;
}) {
  return <>{main(open, scroller)}</>;
}

// The page frame's knowledge map: the element it draws into while small, wherever the frame
// shows it, brought into view on each reveal request, and the map itself, small or enlarged.
import { useEffect, useMemo, useRef, useState, type Dispatch, type ReactNode } from "react";
import type { PageNameMap } from "../index/page-names";
import type { WikiPage } from "../index/page-record";
import type { WikiIndex } from "../index/wiki-index";
import { questionScopeSeeds } from "../map/graph";
import { PageMapAside } from "../map/PageMapAside";
import type { OutputMapContext } from "../map/output-context";
import type { BookLookup } from "../map/use-graph-source";
import type { MapPlace, PageFrameAction, PageFrameState } from "./page-frame";

// What the frame's knowledge map needs of its page.
export interface PageMapOptions {
  lookupBooks: BookLookup;
  output?: OutputMapContext;
  readPage?: (rel: string) => Promise<string>;
  // Runs before the map enlarges; false keeps it small.
  beforeOpenMap?: () => Promise<boolean>;
}

export interface PageMapInput {
  rel: string;
  // Another key starts the map afresh.
  frameKey: string;
  map: PageMapOptions | undefined;
  index: WikiIndex;
  names: PageNameMap<WikiPage>;
  frame: PageFrameState;
  frameDispatch: Dispatch<PageFrameAction>;
  // Where the small map is shown after a page was chosen in it.
  place: MapPlace;
  openRels: readonly string[];
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
}

export interface PageMap {
  // Where the small map draws; absent while the page has no map.
  mapBox: ReactNode;
  knowledgeMap: ReactNode;
}

export function usePageMap({
  rel,
  frameKey,
  map,
  index,
  names,
  frame,
  frameDispatch,
  place,
  openRels,
  onOpenPage,
  onOpenBook,
}: PageMapInput): PageMap {
  const [mapElement, setMapElement] = useState<HTMLDivElement | null>(null);
  const mapBox = map && <div ref={setMapElement} data-local-map="" />;
  // Each reveal request brings the small map into view once.
  const { reveal } = frame;
  const revealed = useRef(0);
  useEffect(() => {
    // A frame started afresh counts its requests from nothing again.
    if (reveal < revealed.current) revealed.current = 0;
    if (reveal === revealed.current || !mapElement) return;
    revealed.current = reveal;
    mapElement.scrollIntoView?.({ block: "nearest" });
  }, [reveal, mapElement]);
  // A question page's map shows only the neighbourhood of what the topic draws on.
  const mainPage = index.byRel.get(rel);
  const scopeSeeds = useMemo(
    () => (mainPage?.type === "question" ? questionScopeSeeds(mainPage, index, names) : undefined),
    [mainPage, index, names],
  );
  const knowledgeMap = map && (mapElement !== null || frame.enlarged) && (
    <PageMapAside
      key={frameKey}
      rel={rel}
      lookupBooks={map.lookupBooks}
      output={map.output}
      readPage={map.readPage}
      beforeExpand={map.beforeOpenMap}
      openRels={openRels}
      container={mapElement}
      enlarged={frame.enlarged}
      onEnlargedChange={(enlarged) => frameDispatch({ type: "enlarge", enlarged })}
      homeRequest={frame.home}
      scopeSeeds={scopeSeeds}
      onOpenPage={(target) => {
        frameDispatch({ type: "chosePage", place });
        onOpenPage(target);
      }}
      onOpenBook={onOpenBook}
    />
  );
  return { mapBox, knowledgeMap };
}

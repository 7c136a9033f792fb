// A page's local relation graph, drawn into the container its frame gives it, which enlarges
// in place into the whole knowledge map. The frame keeps whether it is enlarged.
import { useEffect, useMemo, useRef } from "react";
import type { WikiPage } from "../index/page-record";
import { KnowledgeMap } from "./KnowledgeMap";
import { mapScope, pageNodeId } from "./graph";
import type { OutputMapContext } from "./output-context";
import { useKnowledgeGraphSource, type BookLookup } from "./use-graph-source";

export interface PageMapAsideProps {
  rel: string;
  lookupBooks: BookLookup;
  // A page or book chosen in the map; the map is made small first.
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
  output?: OutputMapContext;
  readPage?: (rel: string) => Promise<string>;
  // Runs before the map enlarges; false keeps it small.
  beforeExpand?: () => Promise<boolean>;
  // Pages open beside this one, which the map marks.
  openRels?: readonly string[];
  container: HTMLElement | null;
  enlarged: boolean;
  onEnlargedChange(enlarged: boolean): void;
  homeRequest: number;
  // The nodes a scoped map starts from (a question page's); without them it shows everything.
  scopeSeeds?: ReadonlySet<string>;
}

export function PageMapAside({
  rel,
  lookupBooks,
  onOpenPage,
  onOpenBook,
  output,
  readPage,
  beforeExpand,
  openRels,
  container,
  enlarged,
  onEnlargedChange,
  homeRequest,
  scopeSeeds,
}: PageMapAsideProps) {
  const source = useKnowledgeGraphSource(lookupBooks);
  const scope = useMemo(
    () => scopeSeeds && mapScope(source.graph, scopeSeeds),
    [source.graph, scopeSeeds],
  );
  // Only the newest enlargement request of this map counts; unmounting drops them all.
  const request = useRef(0);
  useEffect(() => {
    const requests = request;
    return () => {
      requests.current += 1;
    };
  }, []);
  // A citation waits until the map is small, so that it lands in a visible editor.
  const pendingCite = useRef<WikiPage | null>(null);
  useEffect(() => {
    const page = pendingCite.current;
    if (enlarged || !page || !output) return;
    pendingCite.current = null;
    output.onCite(page);
  });

  const expand = () => {
    const mine = ++request.current;
    if (!beforeExpand) onEnlargedChange(true);
    else void beforeExpand().then((ok) => ok && mine === request.current && onEnlargedChange(true));
  };
  return (
    <KnowledgeMap
      root={source.root}
      graph={source.graph}
      centerId={pageNodeId(rel)}
      openRels={openRels}
      canPrune={source.canPrune}
      loading={source.loading}
      error={source.error}
      embedded={!enlarged}
      container={container}
      onExpand={expand}
      onClose={() => onEnlargedChange(false)}
      homeRequest={homeRequest}
      scope={scope}
      output={
        output && {
          ...output,
          onCite(page) {
            if (!enlarged) return output.onCite(page);
            pendingCite.current = page;
            onEnlargedChange(false);
          },
          onBrowse() {
            onEnlargedChange(false);
            output.onBrowse();
          },
        }
      }
      readPage={readPage}
      onOpenPage={onOpenPage}
      onOpenBook={(bookId) => {
        onEnlargedChange(false);
        onOpenBook(bookId);
      }}
    />
  );
}

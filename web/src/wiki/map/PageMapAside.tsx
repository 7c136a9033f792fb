// A page's local relation graph, which enlarges in place into the whole knowledge map.
import { useState } from "react";
import { KnowledgeMap, type OutputMapContext } from "./KnowledgeMap";
import { pageNodeId } from "./graph";
import { useKnowledgeGraphSource, type BookLookup } from "./use-graph-source";

export interface PageMapAsideProps {
  rel: string;
  lookupBooks: BookLookup;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
  output?: OutputMapContext;
  readPage?: (rel: string) => Promise<string>;
  // Runs before the map enlarges; false keeps it small.
  beforeExpand?: () => Promise<boolean>;
  // Pages open beside this one, which the map marks.
  openRels?: readonly string[];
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
}: PageMapAsideProps) {
  const source = useKnowledgeGraphSource(lookupBooks);
  const [enlarged, setEnlarged] = useState(false);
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
      onExpand={() => {
        if (!beforeExpand) setEnlarged(true);
        else void beforeExpand().then((ok) => ok && setEnlarged(true));
      }}
      onClose={() => setEnlarged(false)}
      homeRequest={0}
      output={
        output && {
          ...output,
          // The citation lands in the editor, which the enlarged map would cover.
          onCite(page) {
            setEnlarged(false);
            output.onCite(page);
          },
          onBrowse() {
            setEnlarged(false);
            output.onBrowse();
          },
        }
      }
      readPage={readPage}
      onOpenPage={(target) => {
        setEnlarged(false);
        onOpenPage(target);
      }}
      onOpenBook={(bookId) => {
        setEnlarged(false);
        onOpenBook(bookId);
      }}
    />
  );
}

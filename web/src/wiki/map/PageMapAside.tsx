// A page's local relation graph, which enlarges in place into the whole knowledge map.
import { useState } from "react";
import { KnowledgeMap } from "./KnowledgeMap";
import { pageNodeId } from "./graph";
import { useKnowledgeGraphSource, type BookLookup } from "./use-graph-source";

export interface PageMapAsideProps {
  rel: string;
  lookupBooks: BookLookup;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
}

export function PageMapAside({ rel, lookupBooks, onOpenPage, onOpenBook }: PageMapAsideProps) {
  const source = useKnowledgeGraphSource(lookupBooks);
  const [enlarged, setEnlarged] = useState(false);
  return (
    <KnowledgeMap
      root={source.root}
      graph={source.graph}
      centerId={pageNodeId(rel)}
      canPrune={source.canPrune}
      loading={source.loading}
      error={source.error}
      embedded={!enlarged}
      onExpand={() => setEnlarged(true)}
      onClose={() => setEnlarged(false)}
      homeRequest={0}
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

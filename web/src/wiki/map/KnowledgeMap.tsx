// The knowledge map of a page: embedded as the page's local relation graph, or enlarged as a
// dialog with search and type filters. One instance holds the layout for both forms.
import { useState } from "react";
import { createPortal } from "react-dom";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { Dialog, DialogContent, DialogTitle } from "@/components/ui/dialog";
import type { KnowledgeGraph, MapNode } from "./graph";
import { MapCanvas } from "./MapCanvas";
import { MapFilterBar } from "./MapFilterBar";
import { MapAlert, MapFrame, NoCitationsYet, mapNotice } from "./MapNotices";
import { MapSearch } from "./MapSearch";
import { NodeDetails } from "./NodeDetails";
import type { OutputMapContext } from "./output-context";
import { useCitedQuote } from "./use-cited-quote";
import { useKeyChange } from "./use-key-change";
import { useMapFilters } from "./use-map-filters";
import { useMapGraph } from "./use-map-graph";
import { useMapLayout } from "./use-map-layout";
import { useMapSelection } from "./use-map-selection";
import { useMapView } from "./use-map-view";

export interface KnowledgeMapProps {
  root: string | null;
  graph: KnowledgeGraph;
  centerId: string;
  openRels?: readonly string[];
  canPrune: boolean;
  loading: boolean;
  error: string | null;
  embedded: boolean;
  // Where the small map is drawn; without one only the enlarged map shows.
  container?: HTMLElement | null;
  onExpand(): void;
  onClose(): void;
  homeRequest: number;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
  scope?: Set<string>;
  output?: OutputMapContext;
  // Reads a page's text, for the quote of its first cited block.
  readPage?: (rel: string) => Promise<string>;
}

export function KnowledgeMap(props: KnowledgeMapProps) {
  const { root, graph, centerId, canPrune, loading, error, embedded, homeRequest, scope } = props;
  const { output } = props;
  // An output document that cites nothing has no map to lay out.
  const citesNothing = output !== undefined && output.citedRels.size === 0;
  const layout = useMapLayout(root, graph, canPrune, loading || citesNothing);
  const { positions, busy } = layout;
  const lookups = useMapGraph(graph, centerId, props.openRels, output?.citedRels);
  const { nodesById, unconnected } = lookups;

  // "回到本页" resets the map as a home request from the frame does.
  const [homeClicks, setHomeClicks] = useState(0);
  const reset = useKeyChange(
    `${root}\u0000${centerId}\u0000${homeRequest}\u0000${homeClicks}\u0000${citesNothing}`,
  );
  const filters = useMapFilters(graph, unconnected, scope, reset);
  const view = useMapView(graph, nodesById, positions, busy, centerId, reset);
  const selection = useMapSelection(nodesById, filters, view, centerId, reset);
  const { focused } = selection;
  const { visible } = filters;
  const quote = useCitedQuote(output?.citedBlocks, focused, props.readPage);

  const open = (node: MapNode) => {
    if (!node.available) return;
    if (node.type === "book") props.onOpenBook(node.bookId!);
    else props.onOpenPage(node.page!.rel);
  };

  const homeButton = (
    <Button
      size="xs"
      variant="ghost"
      disabled={!nodesById.has(centerId)}
      onClick={() => setHomeClicks((n) => n + 1)}
    >
      回到本页
    </Button>
  );

  const alert = error ?? layout.layoutError ?? layout.saveError;
  const notice = mapNotice({
    loading,
    busy,
    layoutError: layout.layoutError,
    alert,
    nodeCount: graph.nodes.length,
    visible,
    positions,
    unconnectedOnly: filters.unconnectedOnly,
  });

  const canvas = citesNothing ? (
    <NoCitationsYet onBrowse={output.onBrowse} />
  ) : (
    <MapFrame notice={notice} canClear={graph.nodes.length > 0} onClear={filters.clear}>
      <MapCanvas
        graph={graph}
        nodesById={nodesById}
        visible={visible}
        positions={positions}
        neighbours={lookups.neighbours}
        unconnected={unconnected}
        openIds={lookups.openIds}
        citedIds={lookups.citedIds}
        focusedId={focused?.id ?? null}
        busy={busy}
        transform={view.transform}
        onTransform={view.setTransform}
        onSize={view.onSize}
        onFocus={selection.focus}
        onOpen={open}
        onMoveNode={layout.moveNode}
        onDragEnd={layout.saveNodes}
      />
    </MapFrame>
  );

  const alertLine = <MapAlert alert={alert} layout={layout} />;

  const details = focused && (
    <NodeDetails
      node={focused}
      graph={graph}
      nodesById={nodesById}
      centerId={centerId}
      embedded={embedded}
      output={output}
      quote={quote}
      onOpen={open}
      onShowRelations={selection.showRelations}
      onSelect={selection.pick}
    />
  );

  if (embedded) {
    if (props.container === null) return null;
    const small = (
      <section
        data-knowledge-map="embedded"
        className={cn("flex flex-col gap-2", output ? "h-[520px]" : "h-[460px]")}
      >
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-medium">局部关系图</h3>
          <div className="flex items-center gap-1">
            {homeButton}
            <Button size="xs" variant="ghost" onClick={props.onExpand}>
              放大知识库地图
            </Button>
          </div>
        </div>
        {alertLine}
        {details}
        {canvas}
      </section>
    );
    return props.container ? createPortal(small, props.container) : small;
  }

  const pages = graph.nodes.filter((n) => n.type !== "book").length;
  const books = graph.nodes.length - pages;
  const shownPages = visible.filter((n) => n.type !== "book").length;

  return (
    <Dialog open onOpenChange={(next) => !next && props.onClose()}>
      <DialogContent
        data-knowledge-map="enlarged"
        showCloseButton={false}
        className="flex h-[min(720px,82vh)] w-[min(1200px,92vw)] max-w-none flex-col gap-3 sm:max-w-none"
      >
        <div className="flex items-center justify-between gap-4">
          <DialogTitle>知识库地图</DialogTitle>
          <span className="text-xs text-muted-foreground">
            {pages} 个页面 · {books} 本书 · {unconnected.size} 个页面未接入
          </span>
          <div className="flex items-center gap-1">
            {homeButton}
            <Button size="xs" variant="ghost" onClick={props.onClose}>
              关闭知识库地图
            </Button>
          </div>
        </div>
        <MapSearch
          graph={graph}
          scope={scope}
          search={filters.search}
          onSearch={filters.setSearch}
          onPick={selection.pick}
        />
        <MapFilterBar
          types={filters.types}
          onType={filters.setType}
          unconnectedOnly={filters.unconnectedOnly}
          onUnconnectedOnly={(on) => {
            filters.setUnconnectedOnly(on);
            if (on) view.fitTo(filters.unconnectedNodes().map((n) => n.id));
          }}
          shownPages={shownPages}
        />
        {alertLine}
        <div className="flex min-h-0 flex-1 gap-3">
          {canvas}
          {details && <div className="w-64 shrink-0 overflow-auto">{details}</div>}
        </div>
        <p className="text-xs text-muted-foreground">
          拖空白平移 · 滚轮或双指缩放 · 双击打开 · {Math.round(view.transform.scale * 100)}%
        </p>
      </DialogContent>
    </Dialog>
  );
}

// The knowledge map of a page: embedded as the page's local relation graph, or enlarged as a
// dialog with search and type filters. One instance holds the layout for both forms.
import { useEffect, useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { Dialog, DialogContent, DialogTitle } from "@/components/ui/dialog";
import {
  MAP_NODE_TYPES,
  edgeSentences,
  mapTypeLabel,
  unconnectedPageIds,
  type KnowledgeGraph,
  type MapNode,
  type MapNodeType,
} from "./graph";
import type { WikiPage } from "../index/page-record";
import { findBlockText } from "../page/block-ids";
import { MapCanvas } from "./MapCanvas";
import { useMapLayout } from "./use-map-layout";
import {
  fitTransform,
  neighbourMap,
  neighbourhood,
  visibleNodes,
  type ViewTransform,
} from "./view";

// What an output document tells its map: the pages it cites, with the blocks it quotes.
export interface OutputMapContext {
  citedRels: Set<string>;
  citedBlocks: Map<string, string[]>;
  onCite(page: WikiPage): void;
  onBrowse(): void;
}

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

const DEFAULT_SIZE = { width: 800, height: 480 };
const allTypes = () => new Set<MapNodeType>(MAP_NODE_TYPES);

export function KnowledgeMap(props: KnowledgeMapProps) {
  const { root, graph, centerId, canPrune, loading, error, embedded, homeRequest, scope } = props;
  const { output } = props;
  // An output document that cites nothing has no map to lay out.
  const citesNothing = output !== undefined && output.citedRels.size === 0;
  const layout = useMapLayout(root, graph, canPrune, loading || citesNothing);
  const { positions, busy } = layout;
  const nodesById = useMemo(() => new Map(graph.nodes.map((n) => [n.id, n])), [graph]);
  const neighbours = useMemo(() => neighbourMap(graph), [graph]);
  const unconnected = useMemo(() => unconnectedPageIds(graph), [graph]);
  const openIds = useMemo(
    () => new Set((props.openRels ?? []).map((rel) => `page:${rel}`)),
    [props.openRels],
  );

  const citedIds = useMemo(
    () => output && new Set([centerId, ...[...output.citedRels].map((rel) => `page:${rel}`)]),
    [output, centerId],
  );

  const [transform, setTransform] = useState<ViewTransform>({ x: 400, y: 240, scale: 1 });
  const [size, setSize] = useState(DEFAULT_SIZE);
  const [focusedId, setFocusedId] = useState<string | null>(centerId);
  const [types, setTypes] = useState(allTypes);
  const [unconnectedOnly, setUnconnectedOnly] = useState(false);
  const [search, setSearch] = useState("");
  // Set on a reset; the fit waits until the layout is ready.
  const [pendingFit, setPendingFit] = useState<string | null>(centerId);
  // "回到本页" resets the map as a home request from the frame does.
  const [homeClicks, setHomeClicks] = useState(0);

  const resetKey = `${root}\u0000${centerId}\u0000${homeRequest}\u0000${homeClicks}\u0000${citesNothing}`;
  const [lastReset, setLastReset] = useState(resetKey);
  if (lastReset !== resetKey) {
    setLastReset(resetKey);
    setFocusedId(centerId);
    setTypes(allTypes());
    setUnconnectedOnly(false);
    setSearch("");
    setPendingFit(centerId);
  }

  const fitTo = (ids: Iterable<string>, centre?: { x: number; y: number }) => {
    const t = fitTransform(ids, positions, size.width, size.height, centre);
    if (t) setTransform(t);
  };

  // The reset's fit, once the layout is ready (or the centre turned out to have no node).
  if (!busy && pendingFit !== null && (positions[pendingFit] || !nodesById.has(pendingFit))) {
    setPendingFit(null);
    const centre = positions[pendingFit];
    const t =
      centre &&
      fitTransform(neighbourhood(graph, pendingFit), positions, size.width, size.height, centre);
    if (t) setTransform(t);
  }

  const visible = useMemo(
    () => visibleNodes(graph, types, unconnectedOnly, unconnected, scope),
    [graph, types, unconnectedOnly, unconnected, scope],
  );
  const visibleIds = useMemo(() => new Set(visible.map((n) => n.id)), [visible]);
  const focused = focusedId !== null && visibleIds.has(focusedId) ? nodesById.get(focusedId) : null;

  const onSize = (width: number, height: number) => {
    const before = size;
    if (width === before.width && height === before.height) return;
    setSize({ width, height });
    setTransform((t) => ({
      ...t,
      x: t.x + (width - before.width) / 2,
      y: t.y + (height - before.height) / 2,
    }));
  };

  const open = (node: MapNode) => {
    if (!node.available) return;
    if (node.type === "book") props.onOpenBook(node.bookId!);
    else props.onOpenPage(node.page!.rel);
  };

  const showRelations = (id: string) => {
    setTypes(allTypes());
    setUnconnectedOnly(false);
    setSearch("");
    setFocusedId(id);
    const centre = positions[id];
    if (centre) fitTo(neighbourhood(graph, id), centre);
  };

  const pick = (node: MapNode) => {
    setTypes((t) => new Set(t).add(node.type));
    setUnconnectedOnly(false);
    setFocusedId(node.id);
    setSearch("");
    const p = positions[node.id];
    if (p)
      setTransform((t) => ({
        ...t,
        x: size.width / 2 - p.x * t.scale,
        y: size.height / 2 - p.y * t.scale,
      }));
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

  const pages = graph.nodes.filter((n) => n.type !== "book").length;
  const books = graph.nodes.length - pages;
  const status = loading
    ? "正在读取知识库…"
    : busy && !layout.layoutError
      ? "正在计算地图位置…"
      : null;
  const alert = error ?? layout.layoutError ?? layout.saveError;
  const empty =
    !loading && !busy && !alert && visible.every((n) => !positions[n.id])
      ? graph.nodes.length === 0
        ? "知识库中还没有页面"
        : unconnectedOnly && visible.length === 0
          ? "所有页面都已有关联"
          : "当前类型筛选下没有结果"
      : null;

  const canvas = citesNothing ? (
    <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 rounded-md border bg-background p-4 text-center text-sm text-muted-foreground">
      <p>引用第一个知识页后，这里会显示它与本篇的关系图。</p>
      <p className="text-xs">可以链接页面，或把带出处的原文片段粘贴进正文。</p>
      <Button size="sm" variant="outline" onClick={output.onBrowse}>
        浏览知识库
      </Button>
    </div>
  ) : (
    <div className="relative min-h-0 flex-1 overflow-hidden rounded-md border bg-background">
      <MapCanvas
        graph={graph}
        nodesById={nodesById}
        visible={visible}
        positions={positions}
        neighbours={neighbours}
        unconnected={unconnected}
        openIds={openIds}
        citedIds={citedIds}
        focusedId={focused?.id ?? null}
        busy={busy}
        transform={transform}
        onTransform={setTransform}
        onSize={onSize}
        onFocus={setFocusedId}
        onOpen={open}
        onMoveNode={layout.moveNode}
        onDragEnd={layout.saveNodes}
      />
      {(status || empty) && (
        <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-2 text-sm text-muted-foreground">
          <span data-map-status="">{status ?? empty}</span>
          {empty && graph.nodes.length > 0 && (
            <Button
              size="sm"
              variant="outline"
              className="pointer-events-auto"
              onClick={() => {
                setTypes(allTypes());
                setUnconnectedOnly(false);
              }}
            >
              清除筛选
            </Button>
          )}
        </div>
      )}
    </div>
  );

  const alertLine = alert && (
    <div role="alert" className="flex items-center gap-2 text-xs text-destructive">
      <span>{alert}</span>
      {layout.layoutError && alert === layout.layoutError && (
        <Button size="xs" variant="outline" onClick={layout.retry}>
          重试
        </Button>
      )}
    </div>
  );

  // The text of the first block the document quotes from the focused page.
  const firstBlock =
    output && focused?.page ? (output.citedBlocks.get(focused.page.rel)?.[0] ?? null) : null;
  const quoteRel = firstBlock !== null ? focused!.page!.rel : null;
  const [quoted, setQuoted] = useState<{ rel: string; id: string; text: string | null } | null>(
    null,
  );
  const { readPage } = props;
  useEffect(() => {
    if (quoteRel === null || firstBlock === null || !readPage) return;
    let live = true;
    readPage(quoteRel).then(
      (text) =>
        live && setQuoted({ rel: quoteRel, id: firstBlock, text: findBlockText(text, firstBlock) }),
      () => live && setQuoted({ rel: quoteRel, id: firstBlock, text: null }),
    );
    return () => {
      live = false;
    };
  }, [quoteRel, firstBlock, readPage]);
  const quote =
    quoted !== null && quoted.rel === quoteRel && quoted.id === firstBlock ? quoted.text : null;

  const details = focused && (
    <section aria-label="节点详情" className="flex flex-col gap-1 text-sm">
      <div className="text-xs text-muted-foreground">
        {mapTypeLabel(focused.type)}
        {embedded && ` · ${focused.title}`}
      </div>
      {output && focused.page && focused.id !== centerId && (
        <div className="text-xs text-muted-foreground">
          {output.citedRels.has(focused.page.rel) ? "本篇已引用" : "本篇未引用"}
        </div>
      )}
      {!embedded && <div className="font-medium">{focused.title}</div>}
      {quote !== null ? (
        <blockquote
          aria-label="已引用原文片段"
          className="line-clamp-4 border-l-2 pl-2 text-muted-foreground"
        >
          {quote}
        </blockquote>
      ) : (
        focused.summary && <p className="line-clamp-3 text-muted-foreground">{focused.summary}</p>
      )}
      {!embedded && !output && focused.type !== "book" && (
        <p className="text-xs text-muted-foreground">被 {focused.outputCitations} 篇输出直接引用</p>
      )}
      {!embedded && !focused.available && (
        <p className="text-xs text-muted-foreground">原书不可用，已不在资料库</p>
      )}
      <div className="flex gap-2">
        <Button size="xs" disabled={!focused.available} onClick={() => open(focused)}>
          {focused.type === "book" ? "阅读原书" : "打开文章"}
        </Button>
        <Button size="xs" variant="outline" onClick={() => showRelations(focused.id)}>
          查看关系
        </Button>
        {output && focused.page && focused.id !== centerId && (
          <Button size="xs" variant="outline" onClick={() => output.onCite(focused.page!)}>
            引用进正文
          </Button>
        )}
      </div>
      {!embedded && <EdgeList node={focused} graph={graph} nodesById={nodesById} onSelect={pick} />}
    </section>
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

  const query = search.trim().toLowerCase();
  const results =
    query === ""
      ? []
      : graph.nodes
          .filter((n) => (!scope || scope.has(n.id)) && n.title.toLowerCase().includes(query))
          .slice(0, 20);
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
        <div className="relative">
          <input
            role="combobox"
            aria-expanded={query !== ""}
            aria-label="搜索地图页面或书"
            placeholder="搜索标题，定位页面或书…"
            className="h-8 w-full rounded-md border px-2 text-sm"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape" && query !== "") {
                e.stopPropagation();
                setSearch("");
              } else if (e.key === "Enter" && results[0]) pick(results[0]);
            }}
          />
          {query !== "" && (
            <ul
              role="listbox"
              className="absolute z-10 mt-1 max-h-64 w-full overflow-auto rounded-md border bg-popover text-sm shadow"
            >
              {results.length === 0 ? (
                <li className="px-2 py-1 text-muted-foreground">没有匹配的页面或书</li>
              ) : (
                results.map((n) => (
                  <li key={n.id} role="option" aria-selected={false}>
                    <button
                      className="flex w-full justify-between px-2 py-1 text-left hover:bg-muted"
                      onClick={() => pick(n)}
                    >
                      <span>
                        {mapTypeLabel(n.type)} · {n.title}
                      </span>
                      <span className="text-xs text-muted-foreground">
                        {n.page?.rel ?? n.bookId}
                      </span>
                    </button>
                  </li>
                ))
              )}
            </ul>
          )}
        </div>
        <div className="flex flex-wrap items-center gap-3 text-xs">
          {MAP_NODE_TYPES.map((type) => (
            <label key={type} className="flex items-center gap-1">
              <input
                type="checkbox"
                checked={types.has(type)}
                onChange={(e) =>
                  setTypes((t) => {
                    const next = new Set(t);
                    if (e.target.checked) next.add(type);
                    else next.delete(type);
                    return next;
                  })
                }
              />
              {mapTypeLabel(type)}
            </label>
          ))}
          <label className="flex items-center gap-1">
            <input
              type="checkbox"
              checked={unconnectedOnly}
              onChange={(e) => {
                setUnconnectedOnly(e.target.checked);
                if (e.target.checked) {
                  const ids = visibleNodes(graph, types, true, unconnected, scope).map((n) => n.id);
                  fitTo(ids);
                }
              }}
            />
            只看未接入
          </label>
          {unconnectedOnly && <span>{shownPages} 个页面</span>}
        </div>
        {alertLine}
        <div className="flex min-h-0 flex-1 gap-3">
          {canvas}
          {details && <div className="w-64 shrink-0 overflow-auto">{details}</div>}
        </div>
        <p className="text-xs text-muted-foreground">
          拖空白平移 · 滚轮或双指缩放 · 双击打开 · {Math.round(transform.scale * 100)}%
        </p>
      </DialogContent>
    </Dialog>
  );
}

function EdgeList({
  node,
  graph,
  nodesById,
  onSelect,
}: {
  node: MapNode;
  graph: KnowledgeGraph;
  nodesById: Map<string, MapNode>;
  onSelect(node: MapNode): void;
}) {
  const edges = graph.edges.filter((e) => e.source === node.id || e.target === node.id);
  if (edges.length === 0) return null;
  return (
    <div className="mt-2 flex flex-col gap-1">
      <div className="text-xs font-medium">全部关联</div>
      <ul className="flex flex-col gap-1 text-xs">
        {edges.map((edge) => {
          const other = nodesById.get(edge.source === node.id ? edge.target : edge.source)!;
          return (
            <li key={edge.id}>
              <button
                className="text-left font-medium hover:underline"
                onClick={() => onSelect(other)}
              >
                {other.title}
              </button>
              <div className="text-muted-foreground">{edgeSentences(edge, nodesById)}</div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

// The focused node's details beside the map: what it is, its summary or the block an output
// document quotes from it, what can be done with it and, on the enlarged map, every relation.
import { Button } from "@/components/ui/button";
import { edgeSentences, mapTypeLabel, type KnowledgeGraph, type MapNode } from "./graph";
import type { OutputMapContext } from "./output-context";

export interface NodeDetailsProps {
  node: MapNode;
  graph: KnowledgeGraph;
  nodesById: Map<string, MapNode>;
  centerId: string;
  embedded: boolean;
  output?: OutputMapContext;
  quote: string | null;
  onOpen(node: MapNode): void;
  onShowRelations(id: string): void;
  onSelect(node: MapNode): void;
}

export function NodeDetails({
  node,
  graph,
  nodesById,
  centerId,
  embedded,
  output,
  quote,
  onOpen,
  onShowRelations,
  onSelect,
}: NodeDetailsProps) {
  return (
    <section aria-label="节点详情" className="flex flex-col gap-1 text-sm">
      <div className="text-xs text-muted-foreground">
        {mapTypeLabel(node.type)}
        {embedded && ` · ${node.title}`}
      </div>
      {output && node.page && node.id !== centerId && (
        <div className="text-xs text-muted-foreground">
          {output.citedRels.has(node.page.rel) ? "本篇已引用" : "本篇未引用"}
        </div>
      )}
      {!embedded && <div className="font-medium">{node.title}</div>}
      {quote !== null ? (
        <blockquote
          aria-label="已引用原文片段"
          className="line-clamp-4 border-l-2 pl-2 text-muted-foreground"
        >
          {quote}
        </blockquote>
      ) : (
        node.summary && <p className="line-clamp-3 text-muted-foreground">{node.summary}</p>
      )}
      {!embedded && !output && node.type !== "book" && (
        <p className="text-xs text-muted-foreground">被 {node.outputCitations} 篇输出直接引用</p>
      )}
      {!embedded && !node.available && (
        <p className="text-xs text-muted-foreground">原书不可用，已不在资料库</p>
      )}
      <div className="flex gap-2">
        <Button size="xs" disabled={!node.available} onClick={() => onOpen(node)}>
          {node.type === "book" ? "阅读原书" : "打开文章"}
        </Button>
        <Button size="xs" variant="outline" onClick={() => onShowRelations(node.id)}>
          查看关系
        </Button>
        {output && node.page && node.id !== centerId && (
          <Button size="xs" variant="outline" onClick={() => output.onCite(node.page!)}>
            引用进正文
          </Button>
        )}
      </div>
      {!embedded && (
        <EdgeList node={node} graph={graph} nodesById={nodesById} onSelect={onSelect} />
      )}
    </section>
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

import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { buildPageRecord } from "../index/page-record";
import { buildWikiIndex } from "../index/wiki-index";
import { buildKnowledgeGraph, type KnowledgeGraph } from "./graph";
import { KnowledgeMap } from "./KnowledgeMap";
import { computeMapLayout, type LayoutRequest } from "./layout";

// The worker's function, run in this thread; the runs are counted.
const runs = vi.hoisted(() => ({ count: 0 }));
vi.mock("./layout-worker", () => ({
  LAYOUT_FAILED: "地图布局计算失败，请重试。",
  startLayoutRun(request: LayoutRequest) {
    runs.count += 1;
    return { result: Promise.resolve(computeMapLayout(request)), cancel() {} };
  },
}));

function renderMap(graph: KnowledgeGraph, centerId: string) {
  const onOpenPage = vi.fn();
  const onOpenBook = vi.fn();
  render(
    <KnowledgeMap
      root="/kb"
      graph={graph}
      centerId={centerId}
      canPrune
      loading={false}
      error={null}
      embedded
      onExpand={() => {}}
      onClose={() => {}}
      homeRequest={0}
      onOpenPage={onOpenPage}
      onOpenBook={onOpenBook}
    />,
  );
  return { onOpenPage, onOpenBook };
}

const node = (id: string) => document.querySelector(`[data-map-node="${id}"]`)!;

describe("KnowledgeMap", () => {
  it("says the folder is empty and starts no layout for an empty graph", async () => {
    runs.count = 0;
    renderMap({ nodes: [], edges: [] }, "page:none");
    await screen.findByText("知识库中还没有页面");
    expect(runs.count).toBe(0);
  });

  it("draws pages and books, opens a page on double-click and never a missing book", async () => {
    runs.count = 0;
    const index = buildWikiIndex([
      buildPageRecord("sources/笔记.md", "---\nbook_id: gone\n---\n[[book:b1]]", 1),
    ]);
    const graph = buildKnowledgeGraph(index, [{ id: "b1", title: "一本书" }]);
    const { onOpenPage, onOpenBook } = renderMap(graph, "page:sources/笔记.md");
    await waitFor(() => expect(node("book:gone")).not.toBeNull());
    expect(runs.count).toBe(1);
    expect(node("book:gone").getAttribute("aria-label")).toBe(
      "书：原书已不可用（gone），原书不可用",
    );
    expect(node("book:gone").getAttribute("opacity")).toBe("0.55");

    fireEvent.doubleClick(node("book:gone"));
    expect(onOpenBook).not.toHaveBeenCalled();
    fireEvent.click(node("book:gone"));
    expect(await screen.findByRole("button", { name: "阅读原书" })).toHaveProperty(
      "disabled",
      true,
    );
    fireEvent.doubleClick(node("book:b1"));
    expect(onOpenBook).toHaveBeenCalledWith("b1");
    fireEvent.doubleClick(node("page:sources/笔记.md"));
    expect(onOpenPage).toHaveBeenCalledWith("sources/笔记.md");
  });
});

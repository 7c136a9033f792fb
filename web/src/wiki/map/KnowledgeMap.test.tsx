import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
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

function renderMap(graph: KnowledgeGraph, centerId: string, embedded = true) {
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
      embedded={embedded}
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
const viewTransform = () =>
  document.querySelector("[data-knowledge-map-canvas] > g")!.getAttribute("transform");

// Two linked concepts and an entity on its own.
const threePages = () =>
  buildKnowledgeGraph(
    buildWikiIndex([
      buildPageRecord("concepts/甲.md", "见[[乙]]", 1),
      buildPageRecord("concepts/乙.md", "乙的正文", 1),
      buildPageRecord("entities/丙.md", "丙的正文", 1),
    ]),
    [],
  );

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

  it("brings the map back to its page with 回到本页: focus, filters, search and view", async () => {
    renderMap(threePages(), "page:concepts/甲.md", false);
    await waitFor(() => expect(node("page:entities/丙.md")).not.toBeNull());
    // The view the map opened with: its page's neighbourhood fitted.
    await waitFor(() => expect(viewTransform()).not.toBe("translate(400 240) scale(1)"));
    const home = viewTransform();

    fireEvent.click(node("page:entities/丙.md"));
    fireEvent.wheel(document.querySelector("[data-knowledge-map-canvas]")!, { deltaY: 300 });
    fireEvent.click(screen.getByLabelText("概念"));
    fireEvent.click(screen.getByLabelText("只看未接入"));
    fireEvent.change(screen.getByRole("combobox", { name: "搜索地图页面或书" }), {
      target: { value: "乙" },
    });
    expect(screen.getByRole("region", { name: "节点详情" }).textContent).toContain("丙");
    expect(viewTransform()).not.toBe(home);

    fireEvent.click(screen.getByRole("button", { name: "回到本页" }));
    const details = screen.getByRole("region", { name: "节点详情" });
    expect(details.textContent).toContain("甲");
    expect(details.textContent).not.toContain("丙");
    for (const type of ["学习主题", "来源", "概念", "实体", "输出", "书"])
      expect(screen.getByLabelText(type)).toHaveProperty("checked", true);
    expect(screen.getByLabelText("只看未接入")).toHaveProperty("checked", false);
    expect(screen.getByRole("combobox", { name: "搜索地图页面或书" })).toHaveProperty("value", "");
    expect(viewTransform()).toBe(home);
  });

  it.each([
    ["embedded", true],
    ["enlarged", false],
  ])("offers 回到本页 on the %s map only when its page has a node", async (_form, embedded) => {
    renderMap(threePages(), "page:concepts/甲.md", embedded);
    await waitFor(() => expect(node("page:concepts/甲.md")).not.toBeNull());
    expect(screen.getByRole("button", { name: "回到本页" })).toHaveProperty("disabled", false);
    cleanup();
    renderMap(threePages(), "page:concepts/不在库中.md", embedded);
    await waitFor(() => expect(node("page:concepts/甲.md")).not.toBeNull());
    expect(screen.getByRole("button", { name: "回到本页" })).toHaveProperty("disabled", true);
  });
});

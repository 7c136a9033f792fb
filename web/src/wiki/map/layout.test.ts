import { describe, expect, it } from "vitest";
import { GOLDEN_ANGLE, computeMapLayout, layoutStart, type LayoutRequest } from "./layout";

const box = (id: string) => ({ id, width: 96, height: 40 });
const request = (
  ids: string[],
  edges: [string, string][] = [],
  positions: LayoutRequest["positions"] = {},
): LayoutRequest => ({
  nodes: ids.map(box),
  edges: edges.map(([source, target]) => ({ source, target })),
  positions,
});

describe("computeMapLayout", () => {
  it("answers an empty request with an empty object", () => {
    expect(computeMapLayout(request([]))).toEqual({});
  });

  it("starts a first layout on a circle at the golden angle", () => {
    for (const n of [3, 16]) {
      const ids = Array.from({ length: n }, (_, i) => `page:p${i}.md`);
      const radius = Math.max(180, Math.sqrt(n) * 90);
      const { nodes } = layoutStart(request(ids));
      nodes.forEach((node, i) => {
        expect(node.x).toBeCloseTo(radius * Math.cos(i * GOLDEN_ANGLE), 9);
        expect(node.y).toBeCloseTo(radius * Math.sin(i * GOLDEN_ANGLE), 9);
        expect(node.fx).toBeUndefined();
      });
    }
  });

  it("keeps placed nodes exactly and starts a new neighbour 140 from them", () => {
    const placed = { "page:a": { x: 12.5, y: -40.25 }, "page:b": { x: 300, y: 80 } };
    const req = request(
      ["page:a", "page:b", "page:new", "page:far"],
      [["page:new", "page:a"]],
      placed,
    );
    const start = layoutStart(req).nodes.find((n) => n.id === "page:new")!;
    expect(Math.hypot(start.x! - 12.5, start.y! + 40.25)).toBeCloseTo(140, 9);
    const out = computeMapLayout(req);
    expect(out["page:a"]).toEqual(placed["page:a"]);
    expect(out["page:b"]).toEqual(placed["page:b"]);
    expect(Object.keys(out).sort()).toEqual(["page:a", "page:b", "page:far", "page:new"]);
    for (const p of Object.values(out))
      expect(Number.isFinite(p.x) && Number.isFinite(p.y)).toBe(true);
  });

  it("gives the same layout for the same request and drops edges to unknown nodes", () => {
    const ids = Array.from({ length: 40 }, (_, i) => `page:n${i}`);
    const edges: [string, string][] = ids.slice(1).map((id, i) => [ids[i]!, id]);
    edges.push(["page:n0", "page:gone"]);
    const first = computeMapLayout(request(ids, edges));
    const second = computeMapLayout(request(ids, edges));
    expect(second).toEqual(first);
    expect(first["page:gone"]).toBeUndefined();
  });
});

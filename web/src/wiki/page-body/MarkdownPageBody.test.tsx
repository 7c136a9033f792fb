import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { buildPageNameMap } from "../index/page-names";
import type { NamedPage } from "../index/page-names";
import { MarkdownPageBody } from "./MarkdownPageBody";

afterEach(cleanup);

const pages: NamedPage[] = [
  { rel: "concepts/a.md", type: "concept", title: "a" },
  { rel: "concepts/b.md", type: "concept", title: "b" },
  { rel: "concepts/概念.md", type: "concept", title: "概念" },
];
const names = buildPageNameMap({ byRel: new Map(pages.map((p) => [p.rel, p])) });

function draw(
  body: string,
  handlers: { onOpenPage?: (rel: string) => void; onOpenBook?: (id: string) => void } = {},
) {
  const { container } = render(
    <MarkdownPageBody
      body={body}
      names={names}
      fromType="concept"
      rel="concepts/here.md"
      onOpenPage={handlers.onOpenPage ?? (() => {})}
      onOpenBook={handlers.onOpenBook}
    />,
  );
  return container.querySelector("[data-slot=markdown-page-body]")!;
}

describe("Markdown page body", () => {
  // Whatever is written in a page, nothing in it can run or load a frame.
  it.each([
    ["a script element", "<script>window.__hit = 1</script>"],
    ["an inline handler", '<img src="x" onerror="window.__hit = 1">'],
    ["a frame", '<iframe src="https://example.com"></iframe>'],
    ["SVG with a script", "<svg><script>window.__hit = 1</script></svg>"],
    ["SVG with a handler", '<svg onload="window.__hit = 1"></svg>'],
    ["a handler inside a paragraph", 'text <b onclick="window.__hit = 1">x</b> more'],
    ["a javascript: link", "[click](javascript:window.__hit=1)"],
    ["a javascript: autolink", "<javascript:window.__hit=1>"],
    ["a data: link", "[x](data:text/html,<script>1</script>)"],
    ["a vbscript: image", "![x](vbscript:msgbox)"],
  ])("keeps %s inert", (_name, body) => {
    const el = draw(body);
    expect(
      el.querySelector("script, iframe, svg, object, embed, [onerror], [onload], [onclick]"),
    ).toBeNull();
    for (const a of el.querySelectorAll("a")) {
      expect(a.getAttribute("href") ?? "").not.toMatch(/^\s*(javascript|data|vbscript):/i);
    }
    for (const img of el.querySelectorAll("img")) {
      expect(img.getAttribute("src") ?? "").not.toMatch(/^\s*(javascript|data|vbscript):/i);
    }
  });

  it("shows raw HTML as the text it was written as", () => {
    const el = draw("<b>x</b> and\n\n<div>block</div>");
    expect(el.querySelector("b, div div")).toBeNull();
    expect(el.textContent).toContain("<b>x</b>");
    expect(el.textContent).toContain("<div>block</div>");
  });

  it("numbers block references and mutes what does not exist", async () => {
    const opened: string[] = [];
    const el = draw("[[a#^abc123]] and [[b#^def456]], [[missing page]], [[gone#^aaa111]]", {
      onOpenPage: (rel) => opened.push(rel),
    });
    const sups = [...el.querySelectorAll("sup")];
    expect(sups.map((s) => s.textContent)).toEqual(["1", "2", "3"]);
    expect(sups[0]!.querySelector("a")!.title).toBe("concepts/a.md");
    expect(sups[2]!.querySelector("[title]")!.getAttribute("title")).toBe("来源页面不存在");
    const missing = [...el.querySelectorAll("[data-link=muted]")].find(
      (s) => s.textContent === "missing page",
    )!;
    expect(missing.getAttribute("title")).toBe("这个页面还不存在");
    await userEvent.click(sups[1]!.querySelector("a")!);
    expect(opened).toEqual(["concepts/b.md"]);
  });

  it.each<[string, string, string | null, string]>([
    ["an alias", "[[a|别名]]", "concepts/a.md", "别名"],
    ["a CJK name", "[[概念]]", "concepts/概念.md", "概念"],
    ["a Markdown link to a page", "[看](concepts/b.md)", "concepts/b.md", "看"],
    ["a Markdown link to a missing page", "[看](concepts/nope.md)", null, "看"],
  ])("resolves %s", async (_name, body, rel, text) => {
    const opened: string[] = [];
    const el = draw(body, { onOpenPage: (r) => opened.push(r) });
    const link = [...el.querySelectorAll("a, [data-link=muted]")].find(
      (n) => n.textContent === text,
    )!;
    if (rel === null) {
      expect(link.getAttribute("title")).toBe("这个页面还不存在");
      return;
    }
    await userEvent.click(link);
    expect(opened).toEqual([rel]);
  });

  it("opens books when the view can, else mutes them", async () => {
    const onOpenBook = vi.fn();
    const el = draw("[[book:b1|原书]]", { onOpenBook });
    const link = el.querySelector("a")!;
    expect(link.title).toBe("阅读原书");
    await userEvent.click(link);
    expect(onOpenBook).toHaveBeenCalledWith("b1");
    cleanup();
    expect(draw("[[book:b1|原书]]").querySelector("[data-link=muted]")!.getAttribute("title")).toBe(
      "原书当前不可用",
    );
  });

  it("leaves links in code as written", () => {
    const el = draw("```\n[[a]]\n```\n\n`[[b]]` and [[a]]");
    expect(el.querySelector("pre")!.textContent).toContain("[[a]]");
    expect(el.querySelector("p code")!.textContent).toBe("[[b]]");
    expect(el.querySelectorAll("a")).toHaveLength(1);
  });

  it.each([
    [":::grid{cols=9}\na\n\nb\n:::", "grid", "4"],
    [":::grid\na\n:::", "grid", "2"],
    [":::grid{cols=0}\na\n:::", "grid", "1"],
    [":::note\na\n:::", "note", undefined],
    [":::other\na\n:::", undefined, undefined],
  ])("draws the container %j", (body, kind, cols) => {
    const el = draw(body);
    const box = el.querySelector("div.my-3")!;
    expect(box.getAttribute("data-kind") ?? undefined).toBe(kind);
    expect(box.getAttribute("data-cols") ?? undefined).toBe(cols);
    expect(box.textContent).toContain("a");
  });

  it("keeps inline and leaf directives as written", () => {
    const el = draw("time :name here\n\n::leaf[x]");
    expect(el.textContent).toContain("time :name here");
    expect(el.textContent).toContain("::leaf[x]");
  });

  it("reads CJK emphasis, strikethrough, tables and math", () => {
    const el = draw("这是**重点**。和~~删掉~~的\n\n| 甲 | 乙 |\n|---|---|\n| 1 | 2 |\n\n$x^2$");
    expect(el.querySelector("strong")!.textContent).toBe("重点");
    expect(el.querySelector("del")!.textContent).toBe("删掉");
    expect(el.querySelector("th")!.textContent).toBe("甲");
    expect(el.querySelector(".katex")).not.toBeNull();
  });

  it("typesets math without trusting it", () => {
    const el = draw("$\\href{javascript:alert(1)}{x}$ $\\htmlData{a=b}{y}$");
    expect(el.querySelector("a[href^=javascript]")).toBeNull();
    expect(el.querySelector("[data-a]")).toBeNull();
  });
});

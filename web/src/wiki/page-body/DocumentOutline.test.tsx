import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { useRef } from "react";
import { activeHeadingIndex, DocumentOutline, outlineIndentPx } from "./DocumentOutline";

afterEach(cleanup);

describe("document outline", () => {
  // Headings at 0, 300 and 900 px of the scroller's content.
  const tops = [0, 300, 900];
  it.each<[string, number, boolean, boolean, number]>([
    ["at the top", 0, true, false, 0],
    ["a heading 64 px below the top is current", 236, true, false, 1],
    ["one pixel early still counts", 235, true, false, 1],
    ["between headings the nearest above the line", 600, true, false, 1],
    ["at the end the last heading", 500, true, true, 2],
    ["a page that cannot scroll never jumps to the end", 0, false, true, 0],
  ])("%s", (_name, scroll, canScroll, atEnd, expected) => {
    expect(activeHeadingIndex(tops, scroll, canScroll, atEnd)).toBe(expected);
  });

  it("is empty without headings", () => {
    expect(activeHeadingIndex([], 0, true, true)).toBe(-1);
  });

  it("indents by level below the smallest present, at most three steps", () => {
    expect([2, 3, 6].map((l) => outlineIndentPx(l, 2))).toEqual([12, 24, 48]);
  });

  function Page({ html }: { html: string }) {
    const body = useRef<HTMLDivElement>(null);
    const scroller = useRef<HTMLDivElement>(null);
    return (
      <div ref={scroller}>
        <div ref={body} dangerouslySetInnerHTML={{ __html: html }} />
        <DocumentOutline bodyRef={body} scrollerRef={scroller} />
      </div>
    );
  }

  it("lists the body's headings with text, h3 one step in from h2", () => {
    render(<Page html="<h2>甲</h2><p>x</p><h3>乙</h3><h2> </h2>" />);
    const entries = screen.getAllByRole("button");
    expect(entries.map((b) => [b.textContent, b.style.paddingLeft])).toEqual([
      ["甲", "12px"],
      ["乙", "24px"],
    ]);
  });

  it("says how to get entries when there are none", () => {
    render(<Page html="<p>x</p>" />);
    expect(screen.getByText("添加正文标题后会显示在这里。")).toBeTruthy();
  });
});

// The outline beside a page's body: its headings, the one being read marked as the reader
// scrolls, and a click that brings a heading to 64 px below the top of the scroller.
import { useEffect, useRef, useState, type RefObject } from "react";
import { cn } from "@/lib/utils";

const HEADING_OFFSET_PX = 64;

export interface OutlineEntry {
  text: string;
  level: number;
}

// The heading being read: among those at or above the reading line, the nearest; the last
// one once the scroller has reached its end.
export function activeHeadingIndex(
  tops: readonly number[],
  scroll: number,
  canScroll: boolean,
  atEnd: boolean,
): number {
  if (tops.length === 0) return -1;
  if (canScroll && atEnd) return tops.length - 1;
  let best = -1;
  let distance = Infinity;
  tops.forEach((top, i) => {
    if (top - HEADING_OFFSET_PX > scroll + 1) return;
    const d = Math.abs(top - HEADING_OFFSET_PX - scroll);
    if (d < distance) {
      best = i;
      distance = d;
    }
  });
  return best;
}

export const outlineIndentPx = (level: number, smallest: number) =>
  12 + 12 * Math.min(level - smallest, 3);

const headingsOf = (body: HTMLElement) =>
  [...body.querySelectorAll<HTMLElement>("h1, h2, h3, h4, h5, h6")].filter(
    (h) => (h.textContent ?? "").trim() !== "",
  );

const topIn = (el: HTMLElement, scroller: HTMLElement) =>
  el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;

export function DocumentOutline({
  bodyRef,
  scrollerRef,
}: {
  bodyRef: RefObject<HTMLElement | null>;
  scrollerRef: RefObject<HTMLElement | null>;
}) {
  const [entries, setEntries] = useState<OutlineEntry[]>([]);
  const [active, setActive] = useState(-1);
  const list = useRef<HTMLOListElement>(null);

  useEffect(() => {
    const body = bodyRef.current;
    const scroller = scrollerRef.current;
    if (!body || !scroller) return;
    let frame = 0;
    const spy = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const tops = headingsOf(body).map((h) => topIn(h, scroller));
        const canScroll = scroller.scrollHeight > scroller.clientHeight;
        const atEnd = scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop <= 2;
        setActive(activeHeadingIndex(tops, scroller.scrollTop, canScroll, atEnd));
      });
    };
    const sizes = new ResizeObserver(spy);
    const collect = () => {
      const headings = headingsOf(body);
      setEntries(
        headings.map((h) => ({ text: h.textContent!.trim(), level: Number(h.tagName[1]) })),
      );
      sizes.disconnect();
      sizes.observe(scroller);
      for (const parent of new Set(headings.map((h) => h.parentElement))) {
        if (parent) sizes.observe(parent);
      }
      spy();
    };
    const changes = new MutationObserver(collect);
    changes.observe(body, { childList: true, subtree: true, characterData: true });
    collect();
    scroller.addEventListener("scroll", spy, { capture: true, passive: true });
    window.addEventListener("resize", spy);
    const start = window.setTimeout(spy, 100);
    return () => {
      changes.disconnect();
      sizes.disconnect();
      cancelAnimationFrame(frame);
      window.clearTimeout(start);
      scroller.removeEventListener("scroll", spy, { capture: true });
      window.removeEventListener("resize", spy);
    };
  }, [bodyRef, scrollerRef]);

  useEffect(() => {
    list.current
      ?.querySelector<HTMLElement>('[aria-current="location"]')
      ?.scrollIntoView?.({ block: "nearest" });
  }, [active]);

  const go = (i: number) => {
    const body = bodyRef.current;
    const scroller = scrollerRef.current;
    const heading = body && headingsOf(body)[i];
    if (!heading || !scroller) return;
    const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
    scroller.scrollTo({
      top: topIn(heading, scroller) - HEADING_OFFSET_PX,
      behavior: reduced ? "auto" : "smooth",
    });
    setActive(i);
  };

  const smallest = Math.min(...entries.map((e) => e.level));
  return (
    <nav aria-label="文档目录" className="text-xs">
      <h2 className="mb-2 px-3 font-medium text-muted-foreground">文档目录</h2>
      {entries.length === 0 ? (
        <p className="px-3 text-muted-foreground">添加正文标题后会显示在这里。</p>
      ) : (
        <ol ref={list} className="space-y-0.5">
          {entries.map((entry, i) => (
            <li key={i}>
              <button
                type="button"
                title={entry.text}
                aria-current={i === active ? "location" : undefined}
                style={{ paddingLeft: outlineIndentPx(entry.level, smallest) }}
                className={cn(
                  "block w-full truncate rounded py-1 pr-2 text-left hover:bg-muted",
                  i === active ? "font-medium text-foreground" : "text-muted-foreground",
                )}
                onClick={() => go(i)}
              >
                {entry.text}
              </button>
            </li>
          ))}
        </ol>
      )}
    </nav>
  );
}

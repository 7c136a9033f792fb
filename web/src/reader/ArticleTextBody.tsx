// A long plain text in the article view, drawn only around what is in view: a text of tens
// of megabytes opens at once and scrolls like a short one. Paragraphs keep their numbers
// (the "para:" positions), the rows holding the selection's ends stay drawn, and a jump or
// a restored position draws its paragraph's row first.
import {
  memo,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type Ref,
  type RefObject,
} from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import { keepRectWhileHidden } from "@/lib/virtual-rect";
import { hasMathDelimiters, renderArticleMath } from "./article-math";
import { JUMP_CLASS, PARA_ATTRIBUTE, observeParagraphs } from "./article-paragraphs";
import {
  emsPerUnit,
  estimateRowHeight,
  rowOfParagraph,
  textRows,
  type TextRow,
} from "./article-text-rows";
import { placeParagraph } from "./paragraph-placement";
import type { TextParagraphs } from "./text-paragraphs";

export interface ArticleTextBodyHandle {
  jumpTo(para: number): void;
  removeHighlight(): void;
}

interface ArticleTextBodyProps {
  paragraphs: TextParagraphs;
  // The scrolling area of the view (an element around this one: null until it is there).
  area: HTMLDivElement | null;
  fontSize: number;
  // The saved paragraph while it is still to be brought to the top, and the word that it is
  // there (landed) or will not come (the paragraph gone, the reader scrolled first).
  restoreTo: number | null;
  onRestored(landed: boolean): void;
  onCurrent(para: number): void;
  ref?: Ref<ArticleTextBodyHandle>;
}

const RESTORE_DELAY_MS = 100;

interface Underway {
  stop(): void;
  done(landed: boolean): void;
}

// A row's paragraphs (or its piece of one); only a row holding the jump's paragraph is
// given it.
const RowPieces = memo(function RowPieces({
  paragraphs,
  row,
  highlight,
}: {
  paragraphs: TextParagraphs;
  row: TextRow;
  highlight: number | null;
}) {
  const shown = (para: number, text: string, continues: boolean) => {
    const Tag = paragraphs.heading(para) ? "h3" : "p";
    return (
      <Tag
        key={para}
        {...{ [PARA_ATTRIBUTE]: para }}
        className={para === highlight ? JUMP_CLASS : undefined}
        style={continues ? { marginBottom: 0 } : undefined}
      >
        {text}
      </Tag>
    );
  };
  const { piece } = row;
  if (piece)
    return shown(
      row.first,
      paragraphs.text(row.first).slice(piece.from, piece.to),
      piece.continues,
    );
  const list = [];
  for (let para = row.first; para <= row.last; para++)
    list.push(shown(para, paragraphs.text(para), false));
  return list;
});

// Where the list starts in the area's content, and how wide it is.
function useListBox(
  list: RefObject<HTMLDivElement | null>,
  scroller: HTMLDivElement | null,
): { top: number; width: number } {
  const [box, setBox] = useState({ top: 0, width: 0 });
  useLayoutEffect(() => {
    const el = list.current;
    if (!el || !scroller) return;
    const measure = () => {
      const top =
        el.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      const width = el.clientWidth;
      setBox((old) => (old.top === top && old.width === width ? old : { top, width }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(scroller);
    if (el.parentElement) observer.observe(el.parentElement);
    return () => observer.disconnect();
  }, [list, scroller]);
  return box;
}

export function ArticleTextBody({
  paragraphs,
  area,
  fontSize,
  restoreTo,
  onRestored,
  onCurrent,
  ref,
}: ArticleTextBodyProps) {
  const rows = useMemo(() => textRows(paragraphs), [paragraphs]);
  const ems = useMemo(() => emsPerUnit(paragraphs.source), [paragraphs]);
  const listRef = useRef<HTMLDivElement | null>(null);
  const box = useListBox(listRef, area);
  const [highlight, setHighlight] = useState<number | null>(null);
  // Rows holding the selection's ends: drawn even when scrolled away, so the selection holds.
  const selectedRows = useRef<number[]>([]);

  const rangeExtractor = useCallback((range: Range) => {
    const indexes = defaultRangeExtractor(range);
    const extra = selectedRows.current.filter((r) => r < range.count && !indexes.includes(r));
    return extra.length === 0 ? indexes : [...indexes, ...extra].sort((a, b) => a - b);
  }, []);
  const width = box.width || 680;
  // eslint-disable-next-line react-hooks/incompatible-library -- only this component reads the virtualizer; no memoised child gets its functions
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => area,
    // It asks only for indexes under count.
    estimateSize: (i) => estimateRowHeight(rows[i]!, paragraphs, width, fontSize, ems),
    // A row is a screen or two of text: one more on each side is enough.
    overscan: 1,
    scrollMargin: box.top,
    rangeExtractor,
    observeElementRect: keepRectWhileHidden,
    initialRect: { width: 0, height: typeof window === "undefined" ? 800 : window.innerHeight },
  });

  // Rows measured at another width or size are estimated again, and those drawn measured.
  useEffect(() => {
    virtualizer.measure();
    for (const el of listRef.current?.children ?? []) virtualizer.measureElement(el as HTMLElement);
  }, [virtualizer, width, fontSize]);

  useEffect(() => {
    const onChange = () => {
      const selection = document.getSelection();
      const list = listRef.current;
      const rowOf = (node: Node | null | undefined) => {
        const el = node instanceof Element ? node : node?.parentElement;
        const row = el?.closest("[data-index]");
        return row && list?.contains(row) ? Number(row.getAttribute("data-index")) : null;
      };
      selectedRows.current =
        !selection || selection.isCollapsed
          ? []
          : [rowOf(selection.anchorNode), rowOf(selection.focusNode)].filter(
              (r): r is number => r !== null,
            );
    };
    document.addEventListener("selectionchange", onChange);
    return () => document.removeEventListener("selectionchange", onChange);
  }, []);

  // One observer for the paragraphs drawn; each row adds its own as it is drawn.
  const observer = useRef<IntersectionObserver | null>(null);
  const onCurrentRef = useRef(onCurrent);
  useLayoutEffect(() => {
    onCurrentRef.current = onCurrent;
  });
  useLayoutEffect(() => {
    if (!area) return;
    const io = observeParagraphs(area, (para) => onCurrentRef.current(para));
    observer.current = io;
    for (const el of listRef.current?.querySelectorAll(`[${PARA_ATTRIBUTE}]`) ?? [])
      io?.observe(el);
    return () => {
      io?.disconnect();
      observer.current = null;
    };
  }, [area]);

  const rowRef = useCallback(
    (el: HTMLDivElement | null) => {
      if (!el) return;
      virtualizer.measureElement(el);
      const paragraphs = [...el.querySelectorAll(`[${PARA_ATTRIBUTE}]`)];
      // Formulas of a row are drawn when the row is; its paragraphs never change after.
      if (hasMathDelimiters(el.textContent ?? "")) renderArticleMath(el);
      for (const p of paragraphs) observer.current?.observe(p);
      return () => {
        for (const p of paragraphs) observer.current?.unobserve(p);
      };
    },
    [virtualizer],
  );

  // The placement under way: the next one ends it unplaced.
  const placing = useRef<Underway | null>(null);
  // Brings a paragraph where asked: its row is drawn first (estimated heights above it are
  // corrected as rows get measured), then the paragraph itself is placed. Answers a cancel
  // that ends it without a word, while it is still the one under way.
  const place = useCallback(
    (para: number, how: "top" | "centre", done: (landed: boolean) => void) => {
      const previous = placing.current;
      placing.current = null;
      previous?.stop();
      previous?.done(false);
      const row = rowOfParagraph(rows, para);
      const scroller = area;
      if (row < 0 || !scroller) {
        done(false);
        return () => {};
      }
      // The paragraph's first piece: a long one is drawn in several rows.
      const find = () =>
        listRef.current?.querySelector<HTMLElement>(
          `[data-index="${row}"] [${PARA_ATTRIBUTE}="${para}"]`,
        ) ?? null;
      // Its row's start as last drawn, which moves as the rows above it are measured.
      const aim = () => {
        const start = virtualizer.measurementsCache[row]?.start;
        if (start !== undefined && Math.abs(scroller.scrollTop - start) >= 1)
          scroller.scrollTop = start;
      };
      const current: Underway = {
        done,
        stop: placeParagraph(scroller, {
          find,
          aim,
          how,
          done(landed) {
            if (placing.current === current) placing.current = null;
            done(landed);
          },
        }),
      };
      placing.current = current;
      return () => {
        if (placing.current !== current) return;
        placing.current = null;
        current.stop();
      };
    },
    [rows, area, virtualizer],
  );
  // Other rows or another area leave nothing to place; nor does the body going.
  useEffect(
    () => () => {
      placing.current?.stop();
      placing.current = null;
    },
    [place],
  );

  useImperativeHandle(
    ref,
    () => ({
      jumpTo(para) {
        if (para < 0 || para >= paragraphs.count) return;
        setHighlight(para);
        place(para, "centre", () => {});
      },
      removeHighlight: () => setHighlight(null),
    }),
    [paragraphs.count, place],
  );

  useEffect(() => {
    if (restoreTo === null || !area) return;
    let cancel = () => {};
    const timer = setTimeout(() => {
      cancel = place(restoreTo, "top", onRestored);
    }, RESTORE_DELAY_MS);
    return () => {
      clearTimeout(timer);
      cancel();
    };
  }, [restoreTo, area, place, onRestored]);

  const items = virtualizer.getVirtualItems();
  return (
    <div ref={listRef} className="relative" style={{ height: virtualizer.getTotalSize() }}>
      {items.map((item) => {
        const row = rows[item.index]!;
        const holds = highlight !== null && row.first <= highlight && highlight <= row.last;
        return (
          <div
            key={item.key}
            ref={rowRef}
            data-index={item.index}
            className="article-text-row absolute top-0 left-0 w-full"
            style={{ transform: `translateY(${item.start - box.top}px)` }}
          >
            <RowPieces paragraphs={paragraphs} row={row} highlight={holds ? highlight : null} />
          </div>
        );
      })}
    </div>
  );
}

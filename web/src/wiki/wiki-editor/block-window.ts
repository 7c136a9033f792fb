// A long page draws only the top-level blocks around what is in view, around both ends of
// the selection, and its first and last block; the others stay in the document and in the
// DOM, undrawn, with a spacer of their height in their place. WebKit's editing works over
// all the drawn content of an editable element at every keystroke, so on a page of
// thousands of blocks each key would otherwise take a large part of a second.
import { Extension } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import {
  Plugin,
  PluginKey,
  type EditorState,
  type Selection,
  type Transaction,
} from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import {
  blockAt,
  blocksInBand,
  blockTop,
  covers,
  estimatedHeight,
  hiddenBlocksRule,
  rangeIndex,
  sameRanges,
  shownCount,
  spacerHeights,
  unionRanges,
  type BlockRange,
  type ShownPiece,
  type TextMetrics,
} from "./block-window-layout";

// Pages with more top-level blocks than this are drawn in a window.
export const LONG_PAGE_BLOCKS = 300;
// Blocks kept drawn on each side of the block each end of the selection is in, so that the
// arrow keys always find the next line drawn.
const SELECTION_REACH = 2;
// How long a block revealed for a locate request stays drawn, while it is scrolled to.
const PIN_MS = 3000;
// A scroll counts as over once no scroll event came for this long.
const SCROLL_SETTLE_MS = 150;

interface Pin {
  index: number;
  until: number;
}

interface WindowState {
  // Drawn blocks; null while the page is short and drawn whole.
  ranges: BlockRange[] | null;
  spacers: DecorationSet;
  pins: Pin[];
}

interface WindowMeta {
  ranges?: BlockRange[];
  reveal?: number;
}

export const blockWindowKey = new PluginKey<WindowState>("blockWindow");

const SHORT: WindowState = { ranges: null, spacers: DecorationSet.empty, pins: [] };

// Each block's height: as last drawn, else estimated from its text and scaled by how the
// drawn blocks compared with their estimates.
class BlockHeights {
  metrics: TextMetrics = { charsPerLine: 45, lineHeight: 24 };
  private measured = new WeakMap<PmNode, number>();
  private estimates = new WeakMap<PmNode, number>();
  private drawnSum = 0;
  private estimatedSum = 0;

  of(node: PmNode): number {
    const drawn = this.measured.get(node);
    if (drawn !== undefined) return drawn;
    const scale = this.estimatedSum > 0 ? this.drawnSum / this.estimatedSum : 1;
    return this.estimate(node) * scale;
  }

  all(doc: PmNode): number[] {
    const out: number[] = [];
    doc.forEach((node) => out.push(this.of(node)));
    return out;
  }

  measure(node: PmNode, height: number) {
    if (!this.measured.has(node)) {
      this.drawnSum += height;
      this.estimatedSum += this.estimate(node);
    }
    this.measured.set(node, height);
  }

  // A new column width or font rewraps every block: what was drawn or estimated is stale.
  setMetrics(metrics: TextMetrics) {
    const { charsPerLine, lineHeight } = this.metrics;
    if (
      Math.abs(metrics.charsPerLine - charsPerLine) < 0.5 &&
      Math.abs(metrics.lineHeight - lineHeight) < 0.5
    )
      return;
    this.metrics = metrics;
    this.measured = new WeakMap();
    this.estimates = new WeakMap();
    this.drawnSum = this.estimatedSum = 0;
  }

  private estimate(node: PmNode): number {
    let value = this.estimates.get(node);
    if (value === undefined) {
      value = estimatedHeight(node, this.metrics);
      this.estimates.set(node, value);
    }
    return value;
  }
}

// Where each top-level block starts, and the end of the content after the last.
function blockStarts(doc: PmNode): number[] {
  const starts: number[] = [];
  doc.forEach((_node, offset) => starts.push(offset));
  starts.push(doc.content.size);
  return starts;
}

// Whether the transaction left every top-level block where it was: each change lies inside
// one block (typing, formatting), so block indices still name the same blocks.
function blocksKept(tr: Transaction): boolean {
  if (tr.before.childCount !== tr.doc.childCount) return false;
  let kept = true;
  tr.mapping.maps.forEach((map, i) => {
    const doc = tr.docs[i] ?? tr.before;
    map.forEach((oldStart, oldEnd) => {
      if (!kept) return;
      const $start = doc.resolve(oldStart);
      kept = $start.depth > 0 && oldEnd <= $start.end(1);
    });
  });
  return kept;
}

function mapRanges(ranges: BlockRange[], tr: Transaction): BlockRange[] {
  if (blocksKept(tr)) return ranges;
  const starts = blockStarts(tr.before);
  // The ranges lie in the document before, and its starts run to its end.
  return ranges.map((r) => {
    // Content put in at either edge of a drawn stretch is drawn with it.
    const $from = tr.doc.resolve(tr.mapping.map(starts[r.from]!, -1));
    const $to = tr.doc.resolve(tr.mapping.map(starts[r.to]!, 1));
    return { from: $from.index(0), to: $to.depth === 0 ? $to.index(0) : $to.index(0) + 1 };
  });
}

// What must be drawn whatever is in view: the first and last block (the keys that go to
// the page's start or end land there), the selection's ends with their neighbours, and
// blocks being revealed.
function requiredRanges(selection: Selection, pins: Pin[], count: number): BlockRange[] {
  const around = (index: number) => ({
    from: index - SELECTION_REACH,
    to: index + SELECTION_REACH + 1,
  });
  return [
    { from: 0, to: 1 },
    { from: count - 1, to: count },
    around(selection.$anchor.index(0)),
    around(selection.$head.index(0)),
    ...pins.map((p) => ({ from: p.index, to: p.index + 1 })),
  ];
}

function spacerWidget(height: number): () => HTMLElement {
  return () => {
    const el = document.createElement("div");
    el.className = "wiki-block-spacer";
    el.style.height = `${height}px`;
    el.setAttribute("aria-hidden", "true");
    return el;
  };
}

// A spacer before each drawn stretch, as tall as the undrawn blocks before it.
function buildSpacers(doc: PmNode, ranges: BlockRange[], heights: BlockHeights): DecorationSet {
  const starts = blockStarts(doc);
  // One height for each range, and the ranges lie in doc.
  const tall = spacerHeights(ranges, heights.all(doc));
  const widgets = ranges.flatMap((r, i) => {
    const height = Math.round(tall[i]!);
    if (height <= 0) return [];
    return [
      Decoration.widget(starts[r.from]!, spacerWidget(height), {
        side: -1,
        key: `block-spacer-${height}`,
        ignoreSelection: true,
      }),
    ];
  });
  return DecorationSet.create(doc, widgets);
}

// Blocks drawn when the page opens: what fills its first two screens.
function openingRange(doc: PmNode, heights: BlockHeights): BlockRange {
  return blocksInBand(heights.all(doc), 0, 2 * Math.max(window.innerHeight, 600));
}

function windowOf(
  tr: Transaction | null,
  value: WindowState | null,
  state: EditorState,
  heights: BlockHeights,
): WindowState {
  const { doc } = state;
  const count = doc.childCount;
  if (count <= LONG_PAGE_BLOCKS) return value === null || value.ranges !== null ? SHORT : value;
  const meta = tr?.getMeta(blockWindowKey) as WindowMeta | undefined;
  const now = Date.now();
  let pins = value?.pins.filter((p) => p.until > now) ?? [];
  if (meta?.reveal !== undefined) pins = [...pins, { index: meta.reveal, until: now + PIN_MS }];

  let ranges: BlockRange[];
  if (meta?.ranges) ranges = meta.ranges;
  else if (value === null) ranges = [openingRange(doc, heights)];
  // A page that has just grown long is drawn whole until the window is worked out.
  else if (value.ranges === null) ranges = [{ from: 0, to: count }];
  else if (tr?.docChanged) ranges = mapRanges(value.ranges, tr);
  else ranges = value.ranges;
  const next = unionRanges([...ranges, ...requiredRanges(state.selection, pins, count)], count);

  const moved = tr !== null && tr.docChanged && tr.before.childCount !== count;
  if (value?.ranges && !meta?.ranges && !moved && sameRanges(next, value.ranges)) {
    const spacers = tr?.docChanged ? value.spacers.map(tr.mapping, doc) : value.spacers;
    return { ranges: value.ranges, spacers, pins };
  }
  return { ranges: next, spacers: buildSpacers(doc, next, heights), pins };
}

// Where the editor's content can be seen: the window, clipped by every ancestor that clips
// what it holds; and the nearest ancestor that scrolls, null for the window itself.
function viewport(el: HTMLElement): { top: number; bottom: number; scroller: HTMLElement | null } {
  let top = 0;
  let bottom = document.documentElement.clientHeight;
  let scroller: HTMLElement | null = null;
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === "visible") continue;
    const rect = p.getBoundingClientRect();
    top = Math.max(top, rect.top);
    bottom = Math.min(bottom, rect.bottom);
    if (
      !scroller &&
      overflow !== "hidden" &&
      overflow !== "clip" &&
      p.scrollHeight > p.clientHeight
    )
      scroller = p;
  }
  return { top, bottom, scroller };
}

// Whether the page's selection has moved (a key, the mouse) and the editor has not read it
// yet: any update of the view now would put the editor's older selection back.
function selectionAhead(view: EditorView): boolean {
  const dom = document.getSelection();
  if (!dom?.anchorNode || !dom.focusNode || !view.dom.contains(dom.focusNode)) return false;
  try {
    const { anchor, head } = view.state.selection;
    return (
      view.posAtDOM(dom.anchorNode, dom.anchorOffset) !== anchor ||
      view.posAtDOM(dom.focusNode, dom.focusOffset) !== head
    );
  } catch {
    return false;
  }
}

// Frames a window move waits for the editor to read a moved selection; some selections
// (a selected formula, table cells) never read back as the same positions.
const SELECTION_WAIT_FRAMES = 3;

let scopes = 0;

// Watches the scroll area and moves the window when what is in view nears its edges.
class BlockWindowView {
  private readonly style = document.createElement("style");
  private frame = 0;
  private waited = 0;
  private scrolledAt = 0;
  private rule = "";
  private readonly resize = new ResizeObserver(() => this.schedule());

  constructor(
    private readonly view: EditorView,
    private readonly heights: BlockHeights,
    private readonly scope: string,
  ) {
    document.head.append(this.style);
    this.writeRule();
    document.addEventListener("scroll", this.onScroll, { capture: true, passive: true });
    window.addEventListener("resize", this.schedule);
    this.resize.observe(view.dom);
    this.schedule();
  }

  update(view: EditorView, previous: EditorState) {
    const before = blockWindowKey.getState(previous);
    const now = blockWindowKey.getState(view.state);
    if (now?.ranges === before?.ranges) return;
    this.writeRule();
    this.schedule();
  }

  destroy() {
    cancelAnimationFrame(this.frame);
    document.removeEventListener("scroll", this.onScroll, { capture: true });
    window.removeEventListener("resize", this.schedule);
    this.resize.disconnect();
    this.style.remove();
  }

  private writeRule() {
    const state = blockWindowKey.getState(this.view.state);
    const ranges = state?.ranges;
    const rule = ranges ? hiddenBlocksRule(this.scope, ranges, this.view.state.doc.childCount) : "";
    if (rule !== this.rule) this.style.textContent = this.rule = rule;
  }

  private onScroll = (event: Event) => {
    const target = event.target;
    if (target === document || (target instanceof Node && target.contains(this.view.dom))) {
      this.scrolledAt = Date.now();
      this.schedule();
    }
  };

  private schedule = () => {
    if (this.frame === 0)
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.check();
      });
  };

  private check() {
    const { view, heights } = this;
    if (view.isDestroyed) return;
    const current = blockWindowKey.getState(view.state)?.ranges;
    if (!current) return;
    // Mid-composition the input method owns the text around the caret: wait.
    if (view.composing) return this.schedule();
    const box = view.dom.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) return; // not shown (a hidden tab)
    const area = viewport(view.dom);

    const css = getComputedStyle(view.dom);
    const fontSize = parseFloat(css.fontSize) || 14;
    const lineHeight = parseFloat(css.lineHeight) || fontSize * 1.6;
    const width = view.dom.clientWidth - parseFloat(css.paddingLeft) - parseFloat(css.paddingRight);
    heights.setMetrics({ charsPerLine: Math.max(8, width / fontSize), lineHeight });

    const { doc } = view.state;
    const starts = blockStarts(doc);
    // A pin may name a block past the end of a document that has since shrunk.
    const drawn = (i: number) => {
      const start = starts[i];
      if (start === undefined) return null;
      const dom = view.nodeDOM(start);
      return dom instanceof HTMLElement && dom.isConnected ? dom : null;
    };
    // A block being located is scrolled to smoothly: the page must not change shape under
    // that scroll until it has ended with the block in view (or the block's moment passed).
    const now = Date.now();
    const pins = blockWindowKey.getState(view.state)?.pins.filter((p) => p.until > now) ?? [];
    const scrolling = now - this.scrolledAt < SCROLL_SETTLE_MS;
    const arriving = pins.find((p) => {
      const rect = drawn(p.index)?.getBoundingClientRect();
      return scrolling || !rect || rect.bottom <= area.top || rect.top >= area.bottom;
    });
    if (arriving) {
      window.setTimeout(this.schedule, Math.min(SCROLL_SETTLE_MS, arriving.until - now));
      return;
    }
    const { pieces, bottom } = this.measure(doc, current, drawn);
    const all = heights.all(doc);
    const count = doc.childCount;
    const at = (y: number) => blockAt(pieces, bottom, all, y);
    const span = Math.max(area.bottom - area.top, 400);
    const near = { from: at(area.top - span / 2), to: at(area.bottom + span / 2) + 1 };
    const wanted = unionRanges(
      [
        { from: at(area.top - span), to: at(area.bottom + span) + 1 },
        ...requiredRanges(view.state.selection, pins, count),
      ],
      count,
    );
    if (covers(current, near) && shownCount(current) <= 2 * shownCount(wanted)) return;
    if (selectionAhead(view) && this.waited++ < SELECTION_WAIT_FRAMES) return this.schedule();
    this.waited = 0;

    // What is in view stays where it is on the screen while the spacers change: the block
    // at the top of the view, drawn or not, is drawn after the move and put back where it
    // was. The scroll position itself may have been clamped while the page was rebuilt.
    const topmost = at(area.top);
    const topmostAt = blockTop(pieces, bottom, all, topmost);
    view.dispatch(
      view.state.tr.setMeta(blockWindowKey, { ranges: wanted }).setMeta("addToHistory", false),
    );
    const anchor = drawn(topmost);
    if (topmostAt === null || !anchor) return;
    const shift = anchor.getBoundingClientRect().top - topmostAt;
    if (Math.abs(shift) < 1) return;
    if (area.scroller) area.scroller.scrollTop += shift;
    else window.scrollBy(0, shift);
  }

  // The drawn blocks and spacers as the screen shows them, taking each drawn block's height
  // on the way: down to the next drawn block's top, or, for the last of a stretch, its own
  // height and bottom margin.
  private measure(
    doc: PmNode,
    ranges: readonly BlockRange[],
    drawn: (i: number) => HTMLElement | null,
  ): { pieces: ShownPiece[]; bottom: number } {
    const pieces: ShownPiece[] = [];
    let bottom = 0;
    let previous = 0;
    for (const r of ranges) {
      let el = drawn(r.from);
      const spacer = el?.previousElementSibling;
      if (r.from > previous && spacer?.classList.contains("wiki-block-spacer"))
        pieces.push({ top: spacer.getBoundingClientRect().top, from: previous, to: r.from });
      for (let i = r.from; i < r.to && el; i++) {
        const next = i + 1 < r.to ? drawn(i + 1) : null;
        const rect = el.getBoundingClientRect();
        const height = next
          ? next.getBoundingClientRect().top - rect.top
          : rect.height + (parseFloat(getComputedStyle(el).marginBottom) || 0);
        if (height > 0) this.heights.measure(doc.child(i), height);
        pieces.push({ top: rect.top, from: i, to: i + 1 });
        bottom = rect.bottom;
        el = next;
      }
      previous = r.to;
    }
    return { pieces, bottom };
  }
}

function blockWindowPlugin(): Plugin<WindowState> {
  const heights = new BlockHeights();
  const scope = `w${++scopes}`;
  return new Plugin<WindowState>({
    key: blockWindowKey,
    state: {
      init: (_config, state) => windowOf(null, null, state, heights),
      apply: (tr, value, _old, state) => windowOf(tr, value, state, heights),
    },
    props: {
      decorations: (state) => blockWindowKey.getState(state)?.spacers,
      attributes: { "data-block-window": scope },
    },
    view: (view) => new BlockWindowView(view, heights, scope),
  });
}

// Draws the block at `pos` now and for a moment after, so that it can be scrolled to.
export function revealBlock(view: EditorView, pos: number): void {
  const state = blockWindowKey.getState(view.state);
  if (!state?.ranges) return;
  const index = view.state.doc.resolve(pos).index(0);
  if (rangeIndex(state.ranges, index) >= 0 && state.pins.some((p) => p.index === index)) return;
  view.dispatch(
    view.state.tr.setMeta(blockWindowKey, { reveal: index }).setMeta("addToHistory", false),
  );
}

export const BlockWindow = Extension.create({
  name: "blockWindow",
  addProseMirrorPlugins: () => [blockWindowPlugin()],
});

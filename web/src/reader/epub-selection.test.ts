// When a selection in the book's frame counts as made, and where it is reported.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  attachEpubSelection,
  createSelectionArbiter,
  readEpubSelection,
  selectionAnchorInContainer,
  type EpubSelection,
} from "./epub-selection";

const selection = (text: string): EpubSelection => ({
  selectedText: text,
  contextSentence: text,
  cfiRange: `epubcfi(/6/2!/4/2,/1:0,/1:${text.length})`,
  rect: { left: 10, top: 20, bottom: 40, width: 30 },
  doc: document,
});

type Step =
  | ["mouseup" | "poll", string]
  | ["selectionchange", string | null]
  | ["cleared"]
  | ["wait", number];

describe("createSelectionArbiter", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Each case: the signals in order with waits between them, and what is reported (the
  // selected texts fired, and how many times the selection was cleared).
  it.each<[string, Step[], string[], number]>([
    [
      "a release reports 150 ms later",
      [
        ["mouseup", "a"],
        ["wait", 149],
      ],
      [],
      0,
    ],
    [
      "…and not earlier",
      [
        ["mouseup", "a"],
        ["wait", 150],
      ],
      ["a"],
      0,
    ],
    [
      "a second release within the wait restarts it",
      [
        ["mouseup", "a"],
        ["wait", 100],
        ["mouseup", "b"],
        ["wait", 100],
      ],
      [],
      0,
    ],
    [
      "…and reports the last one",
      [
        ["mouseup", "a"],
        ["wait", 100],
        ["mouseup", "b"],
        ["wait", 150],
      ],
      ["b"],
      0,
    ],
    [
      "selectionchange reads after 200 ms of quiet, then reports 150 ms later",
      [
        ["selectionchange", "k"],
        ["wait", 199],
        ["selectionchange", "ke"],
        ["wait", 349],
      ],
      [],
      0,
    ],
    [
      "…once",
      [
        ["selectionchange", "k"],
        ["wait", 199],
        ["selectionchange", "ke"],
        ["wait", 350],
      ],
      ["ke"],
      0,
    ],
    [
      "selectionchange with nothing to read reports nothing",
      [
        ["selectionchange", null],
        ["wait", 1000],
      ],
      [],
      0,
    ],
    [
      "selectionchange while a release is about to report is ignored",
      [
        ["mouseup", "a"],
        ["selectionchange", "z"],
        ["wait", 1000],
      ],
      ["a"],
      0,
    ],
    [
      "a poll reports 150 ms later",
      [
        ["poll", "p"],
        ["wait", 150],
      ],
      ["p"],
      0,
    ],
    [
      "a poll while a release is pending does not replace it",
      [
        ["mouseup", "a"],
        ["wait", 50],
        ["poll", "p"],
        ["wait", 1000],
      ],
      ["a"],
      0,
    ],
    [
      "clearing cancels a waiting selectionchange read and says so",
      [["selectionchange", "k"], ["wait", 100], ["cleared"], ["wait", 1000]],
      [],
      1,
    ],
    [
      "clearing leaves a pending release to report",
      [["mouseup", "a"], ["cleared"], ["wait", 150]],
      ["a"],
      1,
    ],
  ])("%s", (_name, steps, fired, cleared) => {
    const fire = vi.fn((s: EpubSelection) => s.selectedText);
    const onCleared = vi.fn();
    const arbiter = createSelectionArbiter({ fire, onCleared });
    for (const step of steps) {
      if (step[0] === "wait") vi.advanceTimersByTime(step[1]);
      else if (step[0] === "cleared") arbiter.onCleared("selectionchange");
      else if (step[0] === "selectionchange") {
        const text = step[1];
        arbiter.onSignal("selectionchange", () => (text === null ? null : selection(text)));
      } else arbiter.onSignal(step[0], selection(step[1]));
    }
    expect(fire.mock.results.map((r) => r.value)).toEqual(fired);
    expect(onCleared).toHaveBeenCalledTimes(cleared);
    arbiter.dispose();
  });

  it("is pending while a report waits, and dispose cancels it", () => {
    const fire = vi.fn();
    const arbiter = createSelectionArbiter({ fire, onCleared: vi.fn() });
    expect(arbiter.isPending()).toBe(false);
    arbiter.onSignal("mouseup", selection("a"));
    expect(arbiter.isPending()).toBe(true);
    arbiter.dispose();
    vi.advanceTimersByTime(1000);
    expect(fire).not.toHaveBeenCalled();
    expect(arbiter.isPending()).toBe(false);
  });
});

const box = (left: number, top: number) =>
  ({ left, top, right: left, bottom: top, width: 0, height: 0 }) as DOMRect;

describe("attachEpubSelection", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(Range.prototype, "getBoundingClientRect").mockReturnValue({
      ...box(5, 10),
      width: 40,
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("reports a selection a held press is making only at its release; the poll finds others", () => {
    const doc = document.implementation.createHTMLDocument("section");
    doc.body.innerHTML = "<p>Half made and whole.</p><p>By the keys.</p>";
    const frame = { contentDocument: doc, getBoundingClientRect: () => box(0, 0) };
    const el = {
      querySelectorAll: () => [frame],
      getBoundingClientRect: () => box(0, 0),
    } as unknown as Element;
    const reported: string[] = [];
    let pressed = true;
    const wired = attachEpubSelection({
      doc,
      el,
      renditionRef: { current: null },
      onSelectedRef: { current: (s) => reported.push(s.selectedText) },
      onSelectionClearedRef: { current: () => {} },
      isCancelled: () => false,
      isPressed: () => pressed,
    });
    const [first, second] = [...doc.querySelectorAll("p")].map((p) => p.firstChild as Node);
    const select = (node: Node, to: number) =>
      doc.getSelection()!.setBaseAndExtent(node, 0, node, to);

    // A drag that pauses halfway: the poll sees the half-made selection and says nothing.
    select(first!, 9);
    vi.advanceTimersByTime(1000);
    expect(reported).toEqual([]);
    select(first!, 14);
    pressed = false;
    wired.released();
    vi.advanceTimersByTime(1000);
    expect(reported).toEqual(["Half made and"]);

    // Without a press, a selection made otherwise is found by the poll.
    select(second!, 6);
    vi.advanceTimersByTime(1000);
    expect(reported).toEqual(["Half made and", "By the"]);
    wired.cleanup();
  });
});

describe("selectionAnchorInContainer", () => {
  it("places the selection by its frame within the container", () => {
    const doc = document.implementation.createHTMLDocument("section");
    // A paginated section's frame starts left of the page shown.
    const frame = { contentDocument: doc, getBoundingClientRect: () => box(-700, 50) };
    const container = {
      querySelectorAll: () => [frame],
      getBoundingClientRect: () => box(100, 50),
    } as unknown as Element;
    const s = { ...selection("word"), doc, rect: { left: 820, top: 30, bottom: 52, width: 40 } };
    expect(selectionAnchorInContainer(s, container)).toEqual({ x: 40, y: 30, yBottom: 52 });
    // A document that no frame there shows gives nothing.
    expect(selectionAnchorInContainer(selection("word"), container)).toBeNull();
  });
});

describe("readEpubSelection", () => {
  it("gives nothing for an empty selection or one without a rectangle, and never throws", () => {
    const doc = document.implementation.createHTMLDocument("x");
    doc.body.innerHTML = '<p id="p">Hello <img src="x.png" alt=""> world</p>';
    expect(readEpubSelection(doc, null)).toBeNull();
    const range = doc.createRange();
    range.selectNode(doc.querySelector("img")!);
    doc.getSelection()?.addRange(range);
    // Only the image is selected: no text, no report.
    expect(() => readEpubSelection(doc, null)).not.toThrow();
    expect(readEpubSelection(doc, null)).toBeNull();
  });
});

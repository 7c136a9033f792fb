import { renderHook } from "@testing-library/react";
import type { Rendition } from "epubjs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createRelayouts,
  RELAYOUT_LIMIT_MS,
  useRenditionLayoutGuards,
  type Relayouts,
} from "./epub-layout-guards";
import { useEpubPosition } from "./use-epub-position";

// Whether a promise has settled by the time the microtasks queued before the check have run.
async function settledNow(promise: Promise<void>): Promise<boolean> {
  let settled = false;
  void promise.then(() => (settled = true));
  await Promise.resolve();
  await Promise.resolve();
  return settled;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the new layouts under way", () => {
  it("are settled only once every layout begun has ended, each end counting once", async () => {
    const relayouts = createRelayouts();
    expect(await settledNow(relayouts.settled())).toBe(true);
    const endFirst = relayouts.begin();
    const endSecond = relayouts.begin();
    const settled = relayouts.settled();
    endFirst();
    endFirst();
    expect(relayouts.active()).toBe(true);
    expect(await settledNow(settled)).toBe(false);
    endSecond();
    expect(relayouts.active()).toBe(false);
    expect(await settledNow(settled)).toBe(true);
  });

  it("release their waiters on a reset, and a layout begun before it ends none begun after", async () => {
    const relayouts = createRelayouts();
    const endStale = relayouts.begin();
    const settled = relayouts.settled();
    relayouts.reset();
    expect(await settledNow(settled)).toBe(true);
    const endCurrent = relayouts.begin();
    endStale();
    expect(relayouts.active()).toBe(true);
    endCurrent();
    expect(relayouts.active()).toBe(false);
  });

  it("count a layout still under way after the limit as ended, given up once, its late end ending no other", async () => {
    const relayouts = createRelayouts();
    const givenUp = vi.fn();
    const endLate = relayouts.begin(givenUp);
    const settled = relayouts.settled();
    vi.advanceTimersByTime(RELAYOUT_LIMIT_MS - 1);
    expect(await settledNow(settled)).toBe(false);
    vi.advanceTimersByTime(1);
    expect(givenUp).toHaveBeenCalledTimes(1);
    expect(relayouts.active()).toBe(false);
    expect(await settledNow(settled)).toBe(true);
    expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[epub\] /));

    const endNext = relayouts.begin();
    endLate();
    expect(relayouts.active()).toBe(true);
    endNext();
    vi.advanceTimersByTime(RELAYOUT_LIMIT_MS);
    expect(givenUp).toHaveBeenCalledTimes(1);
  });
});

const PLACE = "epubcfi(/6/4!/4/2/1:0)";

// A rendition that has shown a page and turns at once; it tells its "rendered" listeners only
// when the test renders.
function fakeRendition() {
  let rendered: (() => void)[] = [];
  const turns: string[] = [];
  const rendition = {
    location: { start: { cfi: PLACE } },
    resize: () => {},
    once: (_: string, listener: () => void) => rendered.push(listener),
    off: (_: string, listener: () => void) => (rendered = rendered.filter((l) => l !== listener)),
    next: async () => void turns.push("next"),
    prev: async () => void turns.push("prev"),
  };
  const render = () => {
    const listeners = rendered;
    rendered = [];
    for (const listener of listeners) listener();
  };
  return { rendition: rendition as unknown as Rendition, turns, render };
}

// The place and the layout guards of the reader, composed as the rendition composes them, with
// the showing of a place the test's.
function renderReader(rendition: Rendition, showPlace: (cfi: string | undefined) => Promise<void>) {
  const containerRef = { current: document.createElement("div") };
  const renditionRef = { current: rendition };
  const relayouts: Relayouts = createRelayouts();
  return renderHook(() => {
    const position = useEpubPosition({
      containerRef,
      renditionRef,
      bookRef: { current: null },
      relayouts,
    });
    const guards = useRenditionLayoutGuards({
      containerRef,
      renditionRef,
      relayouts,
      showPlace,
      currentStartCfi: position.currentStartCfi,
      turnUnderWay: position.turnUnderWay,
    });
    return { ...position, ...guards };
  }).result;
}

type Reader = ReturnType<typeof renderReader>["current"];
const never = () => new Promise<void>(() => {});
const fails = () => Promise.reject(new Error("display failed"));

describe("a page turn asked for while the book is laid out again", () => {
  const cases: [
    string,
    (reader: Reader, render: () => void) => void,
    () => Promise<void>,
    boolean,
  ][] = [
    ["epub.js never shows the new layout", (r) => r.reflowNow(), async () => {}, true],
    [
      "showing the place in the new layout fails",
      (r, render) => {
        r.reflowNow();
        render();
      },
      fails,
      false,
    ],
    ["showing the place in a new type of text fails", (r) => r.redisplay(), fails, false],
    ["the place in a new type of text is never shown", (r) => r.redisplay(), never, true],
  ];

  it.each(cases)("still runs when %s", async (_, lay, showPlace, waitsForLimit) => {
    const { rendition, turns, render } = fakeRendition();
    const reader = renderReader(rendition, showPlace);
    lay(reader.current, render);
    const turned = reader.current.next();
    await vi.advanceTimersByTimeAsync(RELAYOUT_LIMIT_MS - 1);
    expect(turns).toEqual(waitsForLimit ? [] : ["next"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(turns).toEqual(["next"]);
    await turned;
  });

  it("does not go back to the old place when epub.js shows the given-up layout after all", async () => {
    const { rendition, turns, render } = fakeRendition();
    const showPlace = vi.fn(async () => {});
    const reader = renderReader(rendition, showPlace);
    reader.current.reflowNow();
    const turned = reader.current.next();
    await vi.advanceTimersByTimeAsync(RELAYOUT_LIMIT_MS);
    expect(turns).toEqual(["next"]);
    await turned;
    render();
    expect(showPlace).not.toHaveBeenCalled();
  });
});

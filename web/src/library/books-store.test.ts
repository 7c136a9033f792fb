// The classification path of the books store: memory only, timed by fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { libraryBook } from "../../test/books";
import { ARRIVAL_MS, booksStore } from "./books-store";
import type { ClassifyResult } from "./types";

const result = (patch: Partial<ClassifyResult> = {}): ClassifyResult => ({
  topicId: "t1",
  topicIsNew: true,
  topicSource: "ai",
  aiSummary: "摘要",
  tags: ["a"],
  ...patch,
});

const initial = booksStore.getState();
const state = () => booksStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  booksStore.setState({
    ...initial,
    books: [
      libraryBook("b1", { topicId: null }),
      libraryBook("mine", { topicId: "t0", topicSource: "user" }),
    ],
    classifyingIds: new Set(["b1", "mine"]),
  });
});

afterEach(() => vi.useRealTimers());

describe("classification results", () => {
  it("gives a waiting book its topic and marks it and a new topic as arrived for 2 s", () => {
    state().applyClassifyResult("b1", result());
    expect(state().books[0]).toMatchObject({
      topicId: "t1",
      topicSource: "ai",
      aiSummary: "摘要",
      tags: ["a"],
    });
    expect([...state().classifyingIds]).toEqual(["mine"]);
    expect([...state().arrivedIds]).toEqual(["b1"]);
    expect([...state().bornTopicIds]).toEqual(["t1"]);
    vi.advanceTimersByTime(ARRIVAL_MS - 1);
    expect(state().arrivedIds.has("b1")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(state().arrivedIds.size + state().bornTopicIds.size).toBe(0);
  });

  it("never overwrites a topic the user chose", () => {
    state().applyClassifyResult("mine", result({ topicIsNew: false }));
    expect(state().books[1]).toMatchObject({
      topicId: "t0",
      topicSource: "user",
      aiSummary: "摘要",
      tags: ["a"],
    });
    expect(state().bornTopicIds.size).toBe(0);
  });

  it("patches a book that is not waiting without touching the sets, and still times it", () => {
    booksStore.setState({ classifyingIds: new Set(), arrivedIds: new Set(["b1"]) });
    state().applyClassifyResult("b1", result({ aiSummary: "晚到" }));
    expect(state().books[0]).toMatchObject({ topicId: "t1", aiSummary: "晚到" });
    expect(state().bornTopicIds.size).toBe(0);
    vi.advanceTimersByTime(ARRIVAL_MS);
    expect(state().arrivedIds.size).toBe(0);
  });

  it("restarts the 2 s when a second result comes within them", () => {
    state().applyClassifyResult("b1", result());
    vi.advanceTimersByTime(1500);
    booksStore.setState({ classifyingIds: new Set(["b1"]) });
    state().applyClassifyResult("b1", result({ topicId: "t2" }));
    vi.advanceTimersByTime(1000);
    expect(state().arrivedIds.has("b1")).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(state().arrivedIds.has("b1")).toBe(false);
  });

  it("leaves the marks alone for a result without a topic", () => {
    state().applyClassifyResult("b1", result({ topicId: null, topicIsNew: false }));
    expect(state().books[0]).toMatchObject({ topicId: null, aiSummary: "摘要" });
    expect(state().arrivedIds.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

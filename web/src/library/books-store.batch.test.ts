// The books store's batch import against a stand-in pipeline: a source that never answers
// fails at the time limit (fake timers) and the batch goes on; a stopped batch ends after
// the source it was on.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { libraryBook } from "../../test/books";
import {
  booksStore,
  IMPORT_SOURCE_LIMIT_MS,
  provideImportPipeline,
  type ImportPipeline,
} from "./books-store";
import type { ImportSource, LibraryBook } from "./types";

interface Call {
  source: ImportSource;
  signal: AbortSignal;
  resolve(book: LibraryBook): void;
}
const calls: Call[] = [];
// Every source waits until the test answers it.
const pipeline: ImportPipeline = (source, _t, _s, _c, { signal }) =>
  new Promise((resolve) => calls.push({ source, signal, resolve }));

const initial = booksStore.getState();
const state = () => booksStore.getState();
const sources = ["/a.epub", "/hang.epub", "/c.txt"].map((path): ImportSource => ({
  type: "path",
  path,
}));
const bookFor = (call: Call) => libraryBook(call.source.path.slice(1));
const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  provideImportPipeline(pipeline);
  booksStore.setState({ ...initial, books: [] });
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("a batch of imports", () => {
  it("fails a source that never answers at the time limit and imports the ones after it", async () => {
    const started: number[] = [];
    const batch = state().importBooks(sources, undefined, undefined, {
      onSourceStart: (index) => started.push(index),
    });
    await flush();
    calls[0]!.resolve(bookFor(calls[0]!));
    await flush();
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(IMPORT_SOURCE_LIMIT_MS - 1);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    // Given up on: the pipeline is told, so it stores nothing from now on.
    expect(calls[1]!.signal.aborted).toBe(true);
    calls[2]!.resolve(bookFor(calls[2]!));
    const outcomes = await batch;
    expect(started).toEqual([0, 1, 2]);
    expect(outcomes.map((o) => ("book" in o ? o.book.id : o.errorMessage))).toEqual([
      "a.epub",
      "IMPORT_TIMEOUT",
      "c.txt",
    ]);
    expect(outcomes[1]).toMatchObject({ filePath: "/hang.epub", error: "PARSE_FAILED" });
    expect(state().books.map((b) => b.id)).toEqual(["c.txt", "a.epub"]);

    // A book stored after all, once its insert had begun, still joins the shelf.
    calls[1]!.resolve(bookFor(calls[1]!));
    await flush();
    expect(state().books.map((b) => b.id)).toEqual(["hang.epub", "c.txt", "a.epub"]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("stops after the source it is on and answers for the started sources only", async () => {
    const stop = new AbortController();
    const batch = state().importBooks(sources, undefined, undefined, { stop: stop.signal });
    await flush();
    stop.abort();
    calls[0]!.resolve(bookFor(calls[0]!));
    const outcomes = await batch;
    expect(outcomes.map((o) => o.filePath)).toEqual(["/a.epub"]);
    expect(calls).toHaveLength(1);
    expect(state().books.map((b) => b.id)).toEqual(["a.epub"]);
  });
});

// The books store against the real bridge: imports (through a stand-in pipeline that stores
// its rows through the bridge; the real one is checked with the import's own suite),
// loading, removal and the writes that memory follows.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { libraryBook } from "../../test/books";
import { harness } from "../../test/harness";
import { emptyLibrary, insertBook } from "../../test/library-db";
import { bookSourceFor, booksStore, provideImportPipeline } from "./books-store";
import type { ImportSource, LibraryBook } from "./types";

type ImportFn = (source: ImportSource) => Promise<LibraryBook>;
// The stand-in pipeline; a test may put another in its place.
const pipeline: { fake: ImportFn } = { fake: storeBook };
provideImportPipeline((source) => pipeline.fake(source));

let clock = 1000;

// Stores a book the way an import does: refused when its path is in the library already.
async function storeBook(source: ImportSource): Promise<LibraryBook> {
  const db = await getDatabase();
  const taken = await db.select("SELECT id FROM books WHERE file_path = ? LIMIT 1", [source.path]);
  if (taken.length > 0) throw new Error("DUPLICATE");
  const format = source.path.endsWith(".mp3") ? "transcript" : "epub";
  const book = libraryBook(crypto.randomUUID(), {
    filePath: source.path,
    title: source.path,
    format,
    createdAt: ++clock,
    firstOpenedAt: null,
  });
  await db.execute(
    "INSERT INTO books (id, file_path, title, format, created_at) VALUES (?, ?, ?, ?, ?)",
    [book.id, book.filePath, book.title, book.format, book.createdAt],
  );
  return book;
}

const path = (p: string): ImportSource => ({ type: "path", path: p });
const titles = () => booksStore.getState().books.map((b) => b.title);
const sqlWrites = () => harness().calls.filter((c) => c.command === "plugin:sql|execute").length;

function deferred(): { promise: Promise<void>; resolve: () => void } {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

const initial = booksStore.getState();

// The first open migrates the new file: about a hundred commits.
beforeAll(async () => {
  await getDatabase();
}, MIGRATING_TEST_TIMEOUT_MS);

beforeEach(async () => {
  await emptyLibrary();
  booksStore.setState(initial);
  pipeline.fake = storeBook;
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("importBooks", () => {
  it("gives one outcome per source in input order and puts each new book in front", async () => {
    await insertBook("kept", { created_at: 1 });
    await booksStore.getState().loadBooks();
    await insertBook("dup", { file_path: "/b.epub", created_at: 2 });

    const outcomes = await booksStore
      .getState()
      .importBooks([path("/a.epub"), path("/b.epub"), path("/c.epub")]);
    expect(
      outcomes.map((o) =>
        "book" in o ? [o.filePath, o.book.title] : [o.filePath, o.error, o.errorMessage],
      ),
    ).toEqual([
      ["/a.epub", "/a.epub"],
      ["/b.epub", "DUPLICATE", "DUPLICATE"],
      ["/c.epub", "/c.epub"],
    ]);
    expect(titles()).toEqual(["/c.epub", "/a.epub", "kept"]);
    expect(console.error).toHaveBeenCalledWith(
      "[importBooks] 导入失败:",
      "/b.epub",
      expect.any(Error),
    );
  });

  it("tells a duplicate by its code anywhere in the failure, and anything else as a parse failure", async () => {
    pipeline.fake = async (s) => {
      if (s.path === "/wrapped") throw new Error("导入失败：DUPLICATE（已在资料库中）");
      if (s.path === "/text") throw "boom: bad file";
      throw new Error("Unsupported format: .doc");
    };
    const outcomes = await booksStore
      .getState()
      .importBooks([path("/wrapped"), path("/text"), path("/x.doc")]);
    expect(outcomes).toEqual([
      {
        filePath: "/wrapped",
        error: "DUPLICATE",
        errorMessage: "导入失败：DUPLICATE（已在资料库中）",
      },
      { filePath: "/text", error: "PARSE_FAILED", errorMessage: "boom: bad file" },
      { filePath: "/x.doc", error: "PARSE_FAILED", errorMessage: "Unsupported format: .doc" },
    ]);
    expect(titles()).toEqual([]);
  });

  it("puts books of interleaved imports in front in the order they finish", async () => {
    const gates = new Map([
      ["/slow", deferred()],
      ["/b1", deferred()],
    ]);
    pipeline.fake = async (s) => {
      await gates.get(s.path)?.promise;
      return storeBook(s);
    };
    const first = booksStore.getState().importBooks([path("/slow"), path("/a2")]);
    const second = booksStore.getState().importBooks([path("/b1"), path("/b2")]);
    gates.get("/b1")!.resolve();
    await vi.waitFor(() => expect(titles()).toEqual(["/b2", "/b1"]), { timeout: 10_000 });
    gates.get("/slow")!.resolve();
    const [a, b] = await Promise.all([first, second]);
    expect(titles()).toEqual(["/a2", "/slow", "/b2", "/b1"]);
    expect([a, b].map((o) => o.map((x) => x.filePath))).toEqual([
      ["/slow", "/a2"],
      ["/b1", "/b2"],
    ]);
  });

  it("starts the transcription of a new transcript book without waiting for it", async () => {
    const run = vi.spyOn(booksStore.getState(), "runTranscription");
    booksStore.setState({ runTranscription: run });
    const [outcome] = await booksStore.getState().importBooks([path("/talk.mp3")]);
    expect("book" in outcome! && outcome.book.format).toBe("transcript");
    expect(run).toHaveBeenCalledTimes(1);
    expect(run.mock.calls[0]![0]).toMatchObject({ filePath: "/talk.mp3" });
  });
});

it("reopens a book from its path, or in a plain browser from the file picked for it", async () => {
  const file = new File(["x"], "picked.epub");
  pipeline.fake = async (s) => libraryBook("picked", { filePath: s.path });
  const [outcome] = await booksStore
    .getState()
    .importBooks([{ type: "file", file, path: "picked.epub" }]);
  const book = "book" in outcome! ? outcome.book : libraryBook("none");
  expect(bookSourceFor(book)).toEqual({ type: "path", path: "picked.epub" });
  const ipc = window.__VANTLE_IPC__;
  delete window.__VANTLE_IPC__;
  try {
    expect(bookSourceFor(book)).toEqual({ type: "file", file, path: "picked.epub" });
    expect(bookSourceFor(libraryBook("other"))).toBeNull();
    // A removed book's file is forgotten.
    await booksStore.getState().removeBook("picked");
    expect(bookSourceFor(book)).toBeNull();
  } finally {
    window.__VANTLE_IPC__ = ipc;
  }
});

describe("the database writes memory follows", () => {
  it("loads the books, and keeps them with the error when a load fails", async () => {
    await insertBook("a", { created_at: 1 });
    await insertBook("b", { created_at: 2 });
    await booksStore.getState().loadBooks();
    expect(booksStore.getState()).toMatchObject({ loading: false, error: null });
    expect(booksStore.getState().books.map((b) => b.id)).toEqual(["b", "a"]);

    const db = await getDatabase();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await db.execute("ALTER TABLE transcript_segments RENAME TO transcript_segments_away");
    try {
      await booksStore.getState().loadBooks();
    } finally {
      await db.execute("ALTER TABLE transcript_segments_away RENAME TO transcript_segments");
    }
    expect(booksStore.getState().error).toBe("no such table: transcript_segments");
    expect(logged).toHaveBeenCalledWith(
      "[loadBooks] 资料读取失败:",
      "no such table: transcript_segments",
    );
    expect(booksStore.getState().loading).toBe(false);
    expect(booksStore.getState().books.map((b) => b.id)).toEqual(["b", "a"]);
  });

  it("removes a book from memory only once the command removed it", async () => {
    await insertBook("a");
    await booksStore.getState().loadBooks();
    const db = await getDatabase();
    await db.execute(
      "CREATE TRIGGER keep_books BEFORE DELETE ON books BEGIN SELECT RAISE(ABORT, 'boom'); END",
    );
    try {
      await expect(booksStore.getState().removeBook("a")).rejects.toBe("boom");
      expect(booksStore.getState().books.map((b) => b.id)).toEqual(["a"]);
    } finally {
      await db.execute("DROP TRIGGER keep_books");
    }
    await booksStore.getState().removeBook("a");
    expect(booksStore.getState().books).toEqual([]);
    expect(await db.select("SELECT id FROM books")).toEqual([]);
  });

  it("merges metadata and progress into memory after they are stored, and not when storing fails", async () => {
    await insertBook("a", { author: "A" });
    await booksStore.getState().loadBooks();
    await booksStore.getState().updateBookMeta("a", { title: "新" });
    await booksStore.getState().saveProgress("a", { progressPercent: 12, cfiPosition: "page:2" });
    expect(booksStore.getState().books[0]).toMatchObject({
      title: "新",
      author: "A",
      progress: { progressPercent: 12, cfiPosition: "page:2" },
    });

    // The row went away behind the store's back: the progress row has no book to belong to.
    const db = await getDatabase();
    await db.execute("DELETE FROM books");
    await expect(booksStore.getState().saveProgress("a", { progressPercent: 50 })).rejects.toBe(
      "FOREIGN KEY constraint failed",
    );
    expect(booksStore.getState().books[0]?.progress).toEqual({
      progressPercent: 12,
      cfiPosition: "page:2",
    });
  });

  it("marks a book opened once, in memory at once and in the database", async () => {
    await insertBook("new");
    await insertBook("seen", { first_opened_at: 5 });
    await booksStore.getState().loadBooks();
    const writes = sqlWrites();
    booksStore.getState().markOpened("seen");
    booksStore.getState().markOpened("unknown");
    booksStore.getState().markOpened("new");
    booksStore.getState().markOpened("new");
    const at = booksStore.getState().books.find((b) => b.id === "new")!.firstOpenedAt;
    expect(at).toEqual(expect.any(Number));
    const db = await getDatabase();
    await vi.waitFor(
      async () =>
        expect(await db.select("SELECT first_opened_at FROM books WHERE id = 'new'")).toEqual([
          { first_opened_at: at },
        ]),
      { timeout: 10_000 },
    );
    // One write, for the one book that had never been opened.
    expect(sqlWrites() - writes).toBe(1);
    expect(booksStore.getState().books.find((b) => b.id === "seen")!.firstOpenedAt).toBe(5);
  });
});

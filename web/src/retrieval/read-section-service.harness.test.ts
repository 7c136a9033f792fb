// Section reading and index status against the real bridge, on a book written with the
// native chapter writer.
import { beforeAll, describe, expect, it } from "vitest";
import { getDatabase } from "@/database";
import { emptyLibrary } from "../../test/library-db";
import { listBookIndexStatus } from "./index-status";
import {
  findParagraphChunk,
  listChapterParagraphChunks,
  readSection,
} from "./read-section-service";
import { indexBook } from "./testing/index-book";

const paragraph = (id: string, length: number) => ({ id, text: id.padEnd(length, "x") });

beforeAll(async () => {
  await emptyLibrary();
  await indexBook("b1", {
    chapters: [
      {
        id: "c1",
        href: "ch1.xhtml",
        title: "One",
        paragraphs: [paragraph("big1", 4000), paragraph("big2", 3000), paragraph("big3", 2000)],
      },
      {
        id: "c2",
        href: "ch2.xhtml",
        paragraphs: Array.from({ length: 16 }, (_, i) => paragraph(`w${i}`, 10)),
      },
      {
        id: "c3",
        href: "ch3.xhtml",
        title: "Pair",
        paragraphs: [paragraph("pair1", 4000), paragraph("pair2", 3000)],
      },
    ],
  });
  await indexBook("b2", {
    chapters: [{ id: "other", href: "o.xhtml", title: "Other", paragraphs: [paragraph("o1", 5)] }],
  });
});

const ids = (r: { segments: { paragraphId: string }[] }) => r.segments.map((s) => s.paragraphId);

describe("readSection", () => {
  it.each([
    { name: "both ids", params: { bookId: "b1", chapterId: "c1", paragraphId: "big1" } },
    { name: "neither id", params: { bookId: "b1" } },
    { name: "empty strings for both", params: { bookId: "b1", chapterId: "", paragraphId: "" } },
  ])("refuses $name before any query", async ({ params }) => {
    await expect(readSection(params)).rejects.toThrow(
      "readSection: 必须恰好传入 chapterId（模式A）或 paragraphId（模式B）其中之一",
    );
  });

  it.each([
    {
      name: "the budget stops after the paragraph that crosses it",
      chapterId: "c1",
      maxChars: undefined,
      expected: ["big1", "big2"],
      truncated: true,
    },
    {
      name: "nothing left after the crossing paragraph",
      chapterId: "c3",
      maxChars: undefined,
      expected: ["pair1", "pair2"],
      truncated: false,
    },
    {
      name: "budget 0 gives the first paragraph alone",
      chapterId: "c1",
      maxChars: 0,
      expected: ["big1"],
      truncated: true,
    },
  ])("chapter mode: $name", async ({ chapterId, maxChars, expected, truncated }) => {
    const read = await readSection({ bookId: "b1", chapterId, maxChars });
    expect(ids(read)).toEqual(expected);
    expect(read.truncated).toBe(truncated);
    expect(read).toMatchObject({
      bookId: "b1",
      chapterId,
      chapterTitle: chapterId === "c1" ? "One" : "Pair",
    });
    expect(read.segments[0]).toEqual({
      paragraphId: expected[0],
      seq: 0,
      text: expected[0]!.padEnd(4000, "x"),
      cfiStart: null,
      cfiEnd: null,
    });
  });

  it("finds nothing for a chapter of another book", async () => {
    expect(await readSection({ bookId: "b1", chapterId: "other" })).toEqual({
      bookId: "b1",
      chapterId: null,
      chapterTitle: null,
      segments: [],
      truncated: false,
    });
  });

  it.each([
    {
      name: "clamps before to 10 and after to 0",
      paragraphId: "w12",
      before: 50,
      after: -3,
      seqs: [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12],
    },
    { name: "starts the window at 0", paragraphId: "w1", before: 2, after: 1, seqs: [0, 1, 2] },
    {
      name: "reads 2 before and 5 after by default",
      paragraphId: "w8",
      before: undefined,
      after: undefined,
      seqs: [6, 7, 8, 9, 10, 11, 12, 13],
    },
  ])("paragraph mode $name", async ({ paragraphId, before, after, seqs }) => {
    // The paragraph's own book counts, whatever book the caller names.
    const read = await readSection({ bookId: "elsewhere", paragraphId, before, after });
    expect(read.segments.map((s) => s.seq)).toEqual(seqs);
    expect(read).toMatchObject({
      bookId: "b1",
      chapterId: "c2",
      chapterTitle: null,
      truncated: false,
    });
  });

  it("finds nothing for an unknown paragraph", async () => {
    expect(await readSection({ bookId: "b1", paragraphId: "nope" })).toMatchObject({
      bookId: "b1",
      chapterId: null,
      segments: [],
    });
  });
});

describe("paragraph chunk lookups", () => {
  it("gives the paragraph with its chapter title, null for an unknown id, and none for a gone chapter", async () => {
    expect(await findParagraphChunk("big2")).toEqual({
      id: "big2",
      bookId: "b1",
      chapterChunkId: "c1",
      seq: 1,
      text: "big2".padEnd(3000, "x"),
      chapterTitle: "One",
    });
    expect(await findParagraphChunk("nope")).toBeNull();
    expect(await findParagraphChunk("w0")).not.toHaveProperty("chapterTitle");
    const db = await getDatabase();
    await db.execute("PRAGMA foreign_keys = OFF");
    await db.execute("DELETE FROM chapter_chunks WHERE id = 'other'");
    await db.execute("PRAGMA foreign_keys = ON");
    expect(await findParagraphChunk("o1")).toEqual({
      id: "o1",
      bookId: "b2",
      chapterChunkId: "other",
      seq: 0,
      text: "o1xxx",
    });
  });

  it("lists a chapter's paragraphs by seq", async () => {
    const list = await listChapterParagraphChunks("c3");
    expect(list.map((p) => [p.id, p.seq, p.chapterTitle])).toEqual([
      ["pair1", 0, "Pair"],
      ["pair2", 1, "Pair"],
    ]);
  });
});

describe("listBookIndexStatus", () => {
  it("maps every status row; a NULL status reads as pending", async () => {
    const db = await getDatabase();
    await db.execute("UPDATE mm_book_status SET embedding_status = NULL WHERE book_id = 'b1'");
    await db.execute(
      "UPDATE mm_book_status SET embedding_status = 'done', phase1_done = 1 WHERE book_id = 'b2'",
    );
    expect(await listBookIndexStatus()).toEqual([
      { bookId: "b1", embeddingStatus: "pending", chunked: false },
      { bookId: "b2", embeddingStatus: "done", chunked: true },
    ]);
  });
});

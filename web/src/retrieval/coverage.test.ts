import { describe, expect, it, vi } from "vitest";
import {
  searchCoverage,
  type BookStructure,
  type CoverageDeps,
  type StructureChapter,
} from "./coverage";
import type { ReadSectionResult } from "./read-section-service";

const chapter = (
  id: string,
  title: string | null,
  charCount: number,
  href = `${id}.xhtml`,
): StructureChapter => ({
  id,
  href,
  title,
  charCount,
  order: 0,
});

function structure(chapters: StructureChapter[], toc: BookStructure["toc"] = []): BookStructure {
  return { bookId: "b", title: "Book", toc, chapters };
}

// Each chapter reads as one segment named after it, truncated when asked.
function deps(s: BookStructure, truncated = new Set<string>()) {
  const readChapter = vi.fn(
    async (bookId: string, chapterId: string, _maxChars: number): Promise<ReadSectionResult> => ({
      bookId,
      chapterId,
      chapterTitle: s.chapters.find((c) => c.id === chapterId)?.title ?? null,
      segments: [
        {
          paragraphId: `${chapterId}-p`,
          seq: 0,
          text: `text of ${chapterId}`,
          cfiStart: "epubcfi(/6/2)",
          cfiEnd: null,
        },
      ],
      truncated: truncated.has(chapterId),
    }),
  );
  const loadChapterFirstParagraphs = vi.fn(async () =>
    s.chapters.map((c, i) => ({
      chapterId: c.id,
      chapterTitle: c.title,
      chapterHref: c.href,
      summaryOrder: i,
      firstParagraph:
        c.id === "c2"
          ? null
          : { id: `${c.id}-first`, text: `first of ${c.id}`, cfiStart: null, cfiEnd: null },
    })),
  );
  const all: CoverageDeps = {
    loadStructure: async (id) => (id === "b" ? s : null),
    readChapter,
    loadChapterFirstParagraphs,
  };
  return { all, readChapter, loadChapterFirstParagraphs };
}

const TOC = [
  { label: "Cover", href: "cover.xhtml" },
  {
    label: "Introduction",
    href: "intro.xhtml#start",
    subitems: [{ label: "Part", href: "c1.xhtml" }],
  },
];

describe("searchCoverage", () => {
  it("reads a book of at most 12,000 characters whole, with the table of contents as context", async () => {
    const s = structure([chapter("c1", "One", 5000), chapter("c2", "Two", 6000)], TOC);
    const { all, readChapter } = deps(s);
    const out = await searchCoverage({ actionId: "a", targetRef: "book:b" }, all);
    expect(readChapter.mock.calls).toEqual([
      ["b", "c1", 12000],
      ["b", "c2", 12000],
    ]);
    expect(out.contextText).toBe(
      "目录：\n- Cover (cover.xhtml)\n- Introduction (intro.xhtml#start)\n- Part (c1.xhtml)",
    );
    expect(out.results[0]).toEqual({
      resultRef: "res:book:b:c1-p",
      actionId: "a",
      questionId: "loop",
      source: "book",
      title: "Book · One",
      snippet: "text of c1",
      citable: true,
      book: {
        bookRef: "book:b",
        bookTitle: "Book",
        chapterTitle: "One",
        coverageUnitRef: "chapter:b:c1.xhtml",
        chunkId: "c1-p",
        text: "text of c1",
        cfiStart: "epubcfi(/6/2)",
      },
      sourceCoverage: { sourceRef: "book:b", coverage: "complete", reason: "chapter_fully_read" },
    });
    expect(out.results.map((r) => r.sourceCoverage.reason)).toEqual([
      "chapter_fully_read",
      "chapter_fully_read",
    ]);
  });

  it("gives a skeleton of body chapters when their titles carry content", async () => {
    const s = structure([
      chapter("cv", "Cover", 10),
      chapter("c1", "Chapter 1: Memory", 9000),
      chapter("c2", "Chapter 2: Sleep", 9000),
      chapter("c3", "Chapter 3: Habit", 9000),
    ]);
    const { all, readChapter } = deps(s);
    const out = await searchCoverage({ actionId: "a", targetRef: "book:b" }, all);
    expect(readChapter).not.toHaveBeenCalled();
    expect(
      out.results.map((r) => [r.resultRef, r.book.text, r.snippet, r.sourceCoverage.reason]),
    ).toEqual([
      [
        "res:book:b:c1-first",
        "【章节：Chapter 1: Memory】\nfirst of c1",
        "",
        "skeleton_first_paragraph",
      ],
      ["res:book:b:c2-skeleton", "【章节：Chapter 2: Sleep】", "", "skeleton_first_paragraph"],
      [
        "res:book:b:c3-first",
        "【章节：Chapter 3: Habit】\nfirst of c3",
        "",
        "skeleton_first_paragraph",
      ],
    ]);
    expect(out.contextText).toMatch(
      /^已按目录顺序提供全书骨架：.*须明确标注为"综合概括"；引用章节时.*重新编号。\n\n目录：未提供$/su,
    );
  });

  it("reads a sample chapter, the introduction when the contents have one, when titles are only numbers", async () => {
    const s = structure(
      [
        chapter("cover", "Cover", 10),
        chapter("intro", "1", 9000),
        chapter("c1", "2", 9000),
        chapter("c2", "3", 9000),
      ],
      TOC,
    );
    const { all, readChapter } = deps(s);
    const out = await searchCoverage({ actionId: "a", targetRef: "book:b" }, all);
    expect(readChapter.mock.calls).toEqual([["b", "intro", 12000]]);
    expect(out.results.map((r) => r.sourceCoverage)).toEqual([
      { sourceRef: "book:b", coverage: "partial", reason: "structural_sample" },
    ]);
    expect(out.contextText).toContain(
      "\n\n已提供目录和Introduction（或前言/序言）正文。概述请聚焦",
    );
    expect(out.contextText).toMatch(
      /逐周细节。目录标题信息量低，已提供样本章；请以定向语义检索补齐主要板块后再作答。$/u,
    );
  });

  it("reads every chapter with the reference's href basename; a truncated read makes it partial", async () => {
    const s = structure([
      chapter("c1a", "One", 9000, "text/c1.xhtml"),
      chapter("c1b", "One", 9000, "c1.xhtml"),
      chapter("c2", "Two", 10),
    ]);
    const { all, readChapter } = deps(s, new Set(["c1b"]));
    const out = await searchCoverage({ actionId: "a", targetRef: "chapter:b:c1.xhtml#x" }, all);
    expect(readChapter.mock.calls.map((c) => c[1])).toEqual(["c1a", "c1b"]);
    expect(out.results.map((r) => [r.book.coverageUnitRef, r.sourceCoverage.reason])).toEqual([
      ["chapter:b:text/c1.xhtml", "structural_sample"],
      ["chapter:b:c1.xhtml", "structural_sample"],
    ]);
    expect(out.contextText).toBe("目录：未提供\n\n精确章节：chapter:b:c1.xhtml#x");
  });

  it.each<{ sizes: [number, number]; budgets: number[] }>([
    { sizes: [3000, 9000], budgets: [3000, 9000] },
    { sizes: [100, 50000], budgets: [1000, 11976] },
    { sizes: [0, 0], budgets: [6000, 6000] },
  ])("shares the budget between chapter references of sizes $sizes", async ({ sizes, budgets }) => {
    const s = structure([chapter("c1", " One ", sizes[0]), chapter("c2", "", sizes[1])]);
    const { all, readChapter } = deps(s);
    const out = await searchCoverage(
      {
        actionId: "a",
        targetRef: "chapter:b:c1.xhtml",
        targetRefs: ["chapter:b:c1.xhtml", "chapter:b:missing.xhtml", "chapter:b:c2.xhtml"],
      },
      all,
    );
    expect(readChapter.mock.calls.map((c) => c[2])).toEqual(budgets);
    expect(out.results.map((r) => r.sourceCoverage)).toEqual([
      { sourceRef: "chapter:b:c1.xhtml", coverage: "complete", reason: "chapter_fully_read" },
      { sourceRef: "chapter:b:c2.xhtml", coverage: "complete", reason: "chapter_fully_read" },
    ]);
    expect(out.contextText).toBe(
      "目录：未提供\n\n本部分包含以下章节：\n- One\n- c2.xhtml\n\n注意：以上章节列表为目录解析得出的真实范围；若用户问题中提及的章节范围与此不符，以此结构为准，并在回答中指出差异。",
    );
  });

  it.each(["topic:t1", "book:unknown", "nonsense"])("gives nothing for %s", async (targetRef) => {
    expect(
      await searchCoverage(
        { actionId: "a", targetRef },
        deps(structure([chapter("c1", "One", 10)])).all,
      ),
    ).toEqual({
      results: [],
      contextText: "",
    });
  });
});

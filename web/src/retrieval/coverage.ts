// Coverage reading: for an overview rather than an answer, a book's chapters in reading
// order within one budget, or a skeleton of chapter titles and first paragraphs when the
// titles carry content, or a sample chapter otherwise, each with guidance for the agent.
import { firstUnits, getDatabase, hrefBasename } from "@/shell/shared-services";
import { readSection, type ReadSectionResult } from "./read-section-service";
import { bookRef, chapterRef, parseRef, resultRef } from "./refs";
import { passageTitle, type BookSearchResult, type SourceCoverage } from "./results";

const COVERAGE_BUDGET = 12000;
const MIN_CHAPTER_BUDGET = 1000;
const SKELETON_CHAPTERS = 30;
const FIRST_PARAGRAPH_ROWS = 50;
const SNIPPET_UNITS = 800;

const INTRO_LIKE = /^(?:(?:introduction|intro|preface|foreword)\b|序(?:言)?|前言|引言|导言)/iu;
const INTRODUCTION = /^(?:(?:introduction|intro)\b|引言|导言)/iu;
const FRONT_OR_BACK_MATTER =
  /^(?:(?:cover|title page|contents|table of contents|praise|appendix|bibliography|references|acknowledg(?:e)?ments?|copyright|index)\b|封面|扉页|目录|版权|致谢|索引|参考文献)/iu;
const NUMBERED_CHAPTER =
  /^\s*(?:(?:chapter\s+)?\d+(?:\s*[:.\-–—]|\s|$)|第\s*[零一二两三四五六七八九十百\d]+\s*章)/iu;

const SKELETON_NOTE =
  '已按目录顺序提供全书骨架：完整目录 + 每个正文章节的标题，不含正文内容。作答请按书的大板块（part/section/阶段性主题）分组归纳，不要逐章各写一句；每个板块写 2-4 句概括，合并引用该板块内代表性章节条目，一句可并列多个 [[cite:src_N]]；引用哪章的条目就只支撑该章相关的陈述，勿张冠李戴；骨架仅覆盖全书结构，不得仅凭章节标题作答——板块实质内容须先补充定向语义检索取得正文证据，至多 1-2 轮并发检索（预算仅 4 次），然后必须 submit_answer，不得反复串行试探；结尾允许少量综合句，但须明确标注为"综合概括"；引用章节时使用章节标题原文中的编号/名称，不要自行为章节重新编号。';
const CHAPTER_LIST_NOTE =
  "注意：以上章节列表为目录解析得出的真实范围；若用户问题中提及的章节范围与此不符，以此结构为准，并在回答中指出差异。";

export interface TocEntry {
  label: string;
  href: string;
  subitems?: TocEntry[];
}

export interface StructureChapter {
  id: string;
  href: string;
  title: string | null;
  charCount: number;
  order: number;
}

export interface BookStructure {
  bookId: string;
  title: string;
  toc: TocEntry[];
  chapters: StructureChapter[];
}

export interface FirstParagraph {
  id: string;
  text: string;
  cfiStart: string | null;
  cfiEnd: string | null;
}

export interface ChapterFirstParagraph {
  chapterId: string;
  chapterTitle: string | null;
  chapterHref: string;
  summaryOrder: number;
  firstParagraph: FirstParagraph | null;
}

export interface CoverageRequest {
  actionId: string;
  targetRef: string;
  targetRefs?: string[];
}

export interface CoverageResult {
  results: BookSearchResult[];
  contextText: string;
}

export interface CoverageDeps {
  loadStructure?: (bookId: string) => Promise<BookStructure | null>;
  readChapter?: (bookId: string, chapterId: string, maxChars: number) => Promise<ReadSectionResult>;
  loadChapterFirstParagraphs?: (bookId: string) => Promise<ChapterFirstParagraph[]>;
}

// The stored table of contents, entries without a string label or href read as "".
function tocEntries(value: unknown): TocEntry[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((e): e is Record<string, unknown> => typeof e === "object" && e !== null)
    .map((e) => {
      const entry: TocEntry = {
        label: typeof e.label === "string" ? e.label : "",
        href: typeof e.href === "string" ? e.href : "",
      };
      if (Array.isArray(e.subitems)) entry.subitems = tocEntries(e.subitems);
      return entry;
    });
}

function parseToc(text: unknown): TocEntry[] {
  if (typeof text !== "string") return [];
  try {
    return tocEntries(JSON.parse(text));
  } catch {
    return [];
  }
}

export async function loadStructure(bookId: string): Promise<BookStructure | null> {
  const db = await getDatabase();
  const [books, chapters] = await Promise.all([
    db.select<{ title: string; toc: unknown }>("SELECT title, toc FROM books WHERE id = $1", [
      bookId,
    ]),
    db.select<{
      id: string;
      chapter_href: string;
      chapter_title: string | null;
      char_count: number;
      summary_order: number;
    }>(
      "SELECT id, chapter_href, chapter_title, char_count, summary_order FROM chapter_chunks WHERE book_id = $1 ORDER BY summary_order",
      [bookId],
    ),
  ]);
  const [book] = books;
  if (!book) return null;
  return {
    bookId,
    title: book.title,
    toc: parseToc(book.toc),
    chapters: chapters.map((c) => ({
      id: c.id,
      href: c.chapter_href,
      title: c.chapter_title,
      charCount: c.char_count,
      order: c.summary_order,
    })),
  };
}

export async function loadChapterFirstParagraphs(bookId: string): Promise<ChapterFirstParagraph[]> {
  const db = await getDatabase();
  const rows = await db.select<{
    chapter_id: string;
    chapter_title: string | null;
    chapter_href: string;
    summary_order: number;
    paragraph_id: string | null;
    text: string | null;
    cfi_start: string | null;
    cfi_end: string | null;
  }>(
    `SELECT c.id AS chapter_id, c.chapter_title, c.chapter_href, c.summary_order,
            p.id AS paragraph_id, p.text, p.cfi_start, p.cfi_end
       FROM chapter_chunks c
       LEFT JOIN paragraph_chunks p
         ON p.id = (SELECT f.id FROM paragraph_chunks f WHERE f.chapter_chunk_id = c.id ORDER BY f.seq LIMIT 1)
      WHERE c.book_id = $1
      ORDER BY c.summary_order
      LIMIT ${FIRST_PARAGRAPH_ROWS}`,
    [bookId],
  );
  return rows.map((r) => ({
    chapterId: r.chapter_id,
    chapterTitle: r.chapter_title,
    chapterHref: r.chapter_href,
    summaryOrder: r.summary_order,
    firstParagraph:
      r.paragraph_id === null
        ? null
        : { id: r.paragraph_id, text: r.text ?? "", cfiStart: r.cfi_start, cfiEnd: r.cfi_end },
  }));
}

const readChapterSection = (bookId: string, chapterId: string, maxChars: number) =>
  readSection({ bookId, chapterId, maxChars });

function flattenToc(entries: TocEntry[]): TocEntry[] {
  return entries.flatMap((e) => [e, ...flattenToc(e.subitems ?? [])]);
}

function tocText(toc: TocEntry[]): string {
  const flat = flattenToc(toc);
  if (flat.length === 0) return "目录：未提供";
  return "目录：\n" + flat.map((e) => `- ${e.label} (${e.href})`).join("\n");
}

const trimmedTitle = (chapter: StructureChapter) => (chapter.title ?? "").trim();
const isFrontOrBackMatter = (text: string) => FRONT_OR_BACK_MATTER.test(text);

function isInformativeToc(bodyChapters: StructureChapter[]): boolean {
  const n = bodyChapters.length;
  if (n < 3) return false;
  const stripped = bodyChapters.map((c) => trimmedTitle(c).replace(NUMBERED_CHAPTER, "").trim());
  const averageLength = stripped.reduce((sum, t) => sum + t.length, 0) / n;
  if (averageLength < 3) return false;
  if (stripped.filter((t) => t === "").length * 2 >= n) return false;
  return new Set(bodyChapters.map(trimmedTitle)).size / n >= 0.8;
}

function sampleChapters(structure: BookStructure): StructureChapter[] {
  const { chapters } = structure;
  if (chapters.reduce((sum, c) => sum + c.charCount, 0) <= COVERAGE_BUDGET) return chapters;
  const basenames = new Set(chapters.map((c) => hrefBasename(c.href)));
  const entries = flattenToc(structure.toc).filter((e) => basenames.has(hrefBasename(e.href)));
  const label = (e: TocEntry) => e.label.trim();
  const chosen =
    entries.find((e) => INTRODUCTION.test(label(e))) ??
    entries.find((e) => INTRO_LIKE.test(label(e))) ??
    entries.find((e) => NUMBERED_CHAPTER.test(label(e))) ??
    entries.find((e) => !INTRO_LIKE.test(label(e)) && !isFrontOrBackMatter(label(e)));
  if (chosen) {
    const base = hrefBasename(chosen.href);
    return chapters.filter((c) => hrefBasename(c.href) === base);
  }
  const first = chapters.find((c) => !isFrontOrBackMatter(trimmedTitle(c)));
  return first ? [first] : [];
}

function sampleNote(structure: BookStructure, chosen: StructureChapter[]): string {
  const flat = flattenToc(structure.toc);
  const introRead = chosen.some((c) => {
    const entry = flat.find((e) => hrefBasename(e.href) === hrefBasename(c.href));
    return entry !== undefined && INTRO_LIKE.test(entry.label.trim());
  });
  return (
    "已提供目录和" +
    (introRead ? "Introduction（或前言/序言）正文" : "首个正文章节样本") +
    "。概述请聚焦核心问题、主要结构与核心框架；材料足够时直接 submit_answer，只针对明确缺口继续检索，不要默认补充作者履历或逐章、逐周细节。"
  );
}

// One record per segment of a chapter read.
function readRecords(
  actionId: string,
  structure: BookStructure,
  read: ReadSectionResult,
  coverageUnitRef: string,
  sourceCoverage: SourceCoverage,
): BookSearchResult[] {
  const { bookId } = structure;
  return read.segments.map((segment) => ({
    resultRef: resultRef(bookId, segment.paragraphId),
    actionId,
    questionId: "loop",
    source: "book",
    title: passageTitle(structure.title, read.chapterTitle),
    snippet: firstUnits(segment.text, SNIPPET_UNITS),
    citable: Boolean(segment.cfiStart),
    book: {
      bookRef: bookRef(bookId),
      bookTitle: structure.title,
      ...(read.chapterTitle ? { chapterTitle: read.chapterTitle } : {}),
      coverageUnitRef,
      chunkId: segment.paragraphId,
      text: segment.text,
      ...(segment.cfiStart ? { cfiStart: segment.cfiStart } : {}),
      ...(segment.cfiEnd ? { cfiEnd: segment.cfiEnd } : {}),
    },
    sourceCoverage: { ...sourceCoverage },
  }));
}

function skeletonRecord(
  actionId: string,
  structure: BookStructure,
  chapter: StructureChapter,
  first: FirstParagraph | null,
  sourceRef: string,
): BookSearchResult {
  const { bookId } = structure;
  const title = trimmedTitle(chapter) || chapter.href;
  const chunkId = first ? first.id : chapter.id;
  return {
    resultRef: resultRef(bookId, first ? first.id : `${chapter.id}-skeleton`),
    actionId,
    questionId: "loop",
    source: "book",
    title: passageTitle(structure.title, title),
    snippet: "",
    citable: Boolean(first?.cfiStart),
    book: {
      bookRef: bookRef(bookId),
      bookTitle: structure.title,
      ...(title ? { chapterTitle: title } : {}),
      coverageUnitRef: chapterRef(bookId, chapter.href),
      chunkId,
      text: `【章节：${title}】` + (first ? `\n${first.text}` : ""),
      ...(first?.cfiStart ? { cfiStart: first.cfiStart } : {}),
      ...(first?.cfiEnd ? { cfiEnd: first.cfiEnd } : {}),
    },
    sourceCoverage: { sourceRef, coverage: "partial", reason: "skeleton_first_paragraph" },
  };
}

const COMPLETE = { coverage: "complete", reason: "chapter_fully_read" } as const;
const PARTIAL = { coverage: "partial", reason: "structural_sample" } as const;

async function readChapterList(
  actionId: string,
  structure: BookStructure,
  refs: string[],
  readChapter: NonNullable<CoverageDeps["readChapter"]>,
): Promise<CoverageResult> {
  const chosen: { ref: string; chapter: StructureChapter }[] = [];
  for (const ref of refs) {
    const parsed = parseRef(ref);
    if (parsed?.kind !== "chapter" || !parsed.extra) continue;
    const base = hrefBasename(parsed.extra);
    const chapter = structure.chapters.find((c) => hrefBasename(c.href) === base);
    if (chapter) chosen.push({ ref, chapter });
  }
  if (chosen.length === 0) return { results: [], contextText: "" };
  const total = chosen.reduce((sum, c) => sum + c.chapter.charCount, 0);
  const budgetOf = (c: StructureChapter) =>
    Math.max(
      MIN_CHAPTER_BUDGET,
      total > 0
        ? Math.round((COVERAGE_BUDGET * c.charCount) / total)
        : Math.floor(COVERAGE_BUDGET / chosen.length),
    );
  const reads = await Promise.all(
    chosen.map((c) => readChapter(structure.bookId, c.chapter.id, budgetOf(c.chapter))),
  );
  const state = reads.some((r) => r.truncated) ? PARTIAL : COMPLETE;
  // One read per chosen chapter, in the same order.
  const results = reads.flatMap((read, i) => {
    const { ref } = chosen[i]!;
    return readRecords(actionId, structure, read, ref, { sourceRef: ref, ...state });
  });
  const list = chosen.map((c) => `- ${trimmedTitle(c.chapter) || c.chapter.href}`).join("\n");
  return {
    results,
    contextText: `${tocText(structure.toc)}\n\n本部分包含以下章节：\n${list}\n\n${CHAPTER_LIST_NOTE}`,
  };
}

export async function searchCoverage(
  request: CoverageRequest,
  deps: CoverageDeps = {},
): Promise<CoverageResult> {
  const load = deps.loadStructure ?? loadStructure;
  const readChapter = deps.readChapter ?? readChapterSection;
  const loadFirstParagraphs = deps.loadChapterFirstParagraphs ?? loadChapterFirstParagraphs;
  const { actionId } = request;
  const empty: CoverageResult = { results: [], contextText: "" };

  const refs =
    request.targetRefs && request.targetRefs.length > 1 ? request.targetRefs : [request.targetRef];
  // Never empty: a request names one target at least.
  const sourceRef = refs[0]!;
  const first = parseRef(sourceRef);
  if (!first || (first.kind !== "book" && first.kind !== "chapter")) return empty;
  const structure = await load(first.id);
  if (!structure) return empty;
  if (refs.length > 1) return readChapterList(actionId, structure, refs, readChapter);

  const { bookId, chapters } = structure;
  const toc = tocText(structure.toc);
  // One read per chapter of the list, in its order.
  const readAll = async (list: StructureChapter[]) =>
    Promise.all(list.map((c) => readChapter(bookId, c.id, COVERAGE_BUDGET)));

  if (first.kind === "chapter") {
    const base = hrefBasename(first.extra);
    const matching = chapters.filter((c) => hrefBasename(c.href) === base);
    const reads = await readAll(matching);
    const state = reads.length > 0 && !reads.some((r) => r.truncated) ? COMPLETE : PARTIAL;
    return {
      results: reads.flatMap((read, i) =>
        readRecords(actionId, structure, read, chapterRef(bookId, matching[i]!.href), {
          sourceRef,
          ...state,
        }),
      ),
      contextText: `${toc}\n\n精确章节：${sourceRef}`,
    };
  }

  const totalChars = chapters.reduce((sum, c) => sum + c.charCount, 0);
  if (totalChars > 0 && totalChars <= COVERAGE_BUDGET) {
    const reads = await readAll(chapters);
    return {
      results: reads.flatMap((read, i) =>
        readRecords(actionId, structure, read, chapterRef(bookId, chapters[i]!.href), {
          sourceRef,
          ...COMPLETE,
        }),
      ),
      contextText: toc,
    };
  }

  const body = chapters.filter((c) => !isFrontOrBackMatter(trimmedTitle(c)));
  if (isInformativeToc(body)) {
    const firstParagraphs = new Map(
      (await loadFirstParagraphs(bookId)).map((r) => [r.chapterId, r.firstParagraph]),
    );
    return {
      results: body
        .slice(0, SKELETON_CHAPTERS)
        .map((c) =>
          skeletonRecord(actionId, structure, c, firstParagraphs.get(c.id) ?? null, sourceRef),
        ),
      contextText: `${SKELETON_NOTE}\n\n${toc}`,
    };
  }

  const samples = sampleChapters(structure);
  const reads = await readAll(samples);
  return {
    results: reads.flatMap((read, i) =>
      readRecords(actionId, structure, read, chapterRef(bookId, samples[i]!.href), {
        sourceRef,
        ...PARTIAL,
      }),
    ),
    contextText: `${toc}\n\n${sampleNote(structure, samples)}目录标题信息量低，已提供样本章；请以定向语义检索补齐主要板块后再作答。`,
  };
}

// The page's in-memory library: the books every view shows, newest first, with the actions
// that change books and keep the list in step with the database. Memory changes only after
// the database write it depends on succeeded.
import { isDesktopApp } from "@/lib/shell";
import { errorText } from "@/lib/error-text";
import { createStore } from "@/lib/store";
import { logFailure } from "@/lib/log-failure";
import * as libraryRepository from "./library-repository";
import type {
  ClassifyResult,
  ImportSource,
  LibraryBook,
  ReadingProgress,
  ScanStatus,
} from "./types";

// How long a book that just received a topic stays marked as arrived.
export const ARRIVAL_MS = 2000;

export type ImportOutcome =
  | { filePath: string; book: LibraryBook }
  | { filePath: string; error: "DUPLICATE" | "PARSE_FAILED"; errorMessage: string };

// One source through the import pipeline: the new book at once, and later what its background
// parse and classification find, through the callbacks.
export type ImportPipeline = (
  source: ImportSource,
  onTotalChars: (bookId: string, count: number) => void,
  onScanStatus: (bookId: string, status: ScanStatus) => void,
  onClassify: (bookId: string, result: ClassifyResult) => void,
  // The signal aborts when the batch gave up on the source: nothing may be stored for it then.
  options: { signal: AbortSignal },
) => Promise<LibraryBook>;

// A source whose book is not there after this long fails, and the batch goes on: a parser
// that never answers must not hold the rest of the batch.
export const IMPORT_SOURCE_LIMIT_MS = 120_000;
export const IMPORT_TIMEOUT = "IMPORT_TIMEOUT";
let sourceLimitMs = IMPORT_SOURCE_LIMIT_MS;

// End-to-end runs shorten the limit instead of waiting minutes for it.
export function setImportSourceLimit(ms: number): void {
  sourceLimitMs = ms;
}

// What the caller of a batch follows and controls: each source as it starts, and a signal
// that stops the batch before the next source.
export interface ImportBatchControl {
  onSourceStart?(index: number, source: ImportSource): void;
  stop?: AbortSignal;
}

// The pipeline builds library books, so it sits above the library: the page's entry hands it
// over at start-up instead of the library importing it.
let importPipeline: ImportPipeline | null = null;

export function provideImportPipeline(pipeline: ImportPipeline): void {
  importPipeline = pipeline;
}

export interface TranscribeProgress {
  phase: string;
  // 0 to 100, or -1 when the event brings no percentage (the previous one stays).
  percent: number;
  label: string;
}

// How a book is transcribed: through the native side, then cleaned by the LLM service. It
// resolves podcast episodes with the import's sources, so it sits above the library too and
// is handed over at start-up.
export interface Transcriber {
  transcribeLocalMedia(book: LibraryBook, onProgress: (payload: unknown) => void): Promise<void>;
  transcribePodcast(
    book: LibraryBook,
    onProgress: (payload: unknown) => void,
    onMediaPath: (path: string) => void,
  ): Promise<void>;
  // The percentage and label of one "transcribe-progress" event.
  describeProgress(payload: unknown): TranscribeProgress;
}

let transcriber: Transcriber | null = null;

export function provideTranscriber(value: Transcriber): void {
  transcriber = value;
}

// A run whose progress events stop for this long is given up on (the native work goes on).
export const TRANSCRIBE_WATCHDOG_MS = 900_000;
export const TRANSCRIBE_STALLED = "转写长时间无进度，已中止等待，请重试";

export interface BooksState {
  books: LibraryBook[];
  loading: boolean;
  // The text of the last failed load.
  error: string | null;
  // Books waiting for a classification result.
  classifyingIds: Set<string>;
  // Books that have just received a topic.
  arrivedIds: Set<string>;
  // Topics created by such a result, for as long as their book is marked.
  bornTopicIds: Set<string>;
  transcribingIds: Set<string>;
  transcribeProgress: Map<string, TranscribeProgress>;
  transcribeErrors: Map<string, string>;

  loadBooks(): Promise<void>;
  importBooks(
    sources: ImportSource[],
    onScanStatus?: (bookId: string, status: ScanStatus) => void,
    onClassify?: (bookId: string, result: ClassifyResult) => void,
    control?: ImportBatchControl,
  ): Promise<ImportOutcome[]>;
  removeBook(bookId: string): Promise<void>;
  updateBookMeta(bookId: string, patch: { title?: string; author?: string }): Promise<void>;
  saveProgress(bookId: string, progress: ReadingProgress): Promise<void>;
  patchBook(bookId: string, patch: Partial<LibraryBook>): void;
  // Marks a book as opened for the first time (the shelf's unread dot goes away).
  markOpened(bookId: string): void;
  applyClassifyResult(bookId: string, result: ClassifyResult): void;
  runTranscription(book: LibraryBook): Promise<void>;
  retryTranscription(bookId: string): Promise<void>;
}

// The files picked in a plain browser, by book id: a book can only be reopened from them.
const pickedFiles = new Map<string, File>();
const arrivalTimers = new Map<string, ReturnType<typeof setTimeout>>();

function without<T>(set: Set<T>, item: T): Set<T> {
  if (!set.has(item)) return set;
  const next = new Set(set);
  next.delete(item);
  return next;
}

function withoutKey<K, V>(map: Map<K, V>, key: K): Map<K, V> {
  if (!map.has(key)) return map;
  const next = new Map(map);
  next.delete(key);
  return next;
}

function withItem<T>(set: Set<T>, item: T): Set<T> {
  return set.has(item) ? set : new Set(set).add(item);
}

// Two books of the database are the same when every field reads the same; the nested
// ones (progress, tags, the table of contents) are small.
function sameBook(a: LibraryBook, b: LibraryBook): boolean {
  const keys = Object.keys(a) as (keyof LibraryBook)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => {
    const x = a[k];
    const y = b[k];
    if (x === y) return true;
    return (
      typeof x === "object" &&
      typeof y === "object" &&
      x !== null &&
      y !== null &&
      JSON.stringify(x) === JSON.stringify(y)
    );
  });
}

// The fresh list, with the objects of the old one wherever a book is unchanged; the old
// list itself when nothing changed.
export function reuseUnchanged(old: LibraryBook[], fresh: LibraryBook[]): LibraryBook[] {
  const byId = new Map(old.map((b) => [b.id, b]));
  let changed = old.length !== fresh.length;
  const out = fresh.map((book, i) => {
    const before = byId.get(book.id);
    if (before && sameBook(before, book)) {
      if (old[i] !== before) changed = true;
      return before;
    }
    changed = true;
    return book;
  });
  return changed ? out : old;
}

export const booksStore = createStore<BooksState>((set, get) => ({
  books: [],
  loading: false,
  error: null,
  classifyingIds: new Set(),
  arrivedIds: new Set(),
  bornTopicIds: new Set(),
  transcribingIds: new Set(),
  transcribeProgress: new Map(),
  transcribeErrors: new Map(),

  // The list stays on show while it is read again; books that did not change keep their
  // objects, so their cards are not drawn again.
  async loadBooks() {
    set({ loading: true, error: null });
    try {
      const books = await libraryRepository.getAllBooks();
      set((s) => ({ books: reuseUnchanged(s.books, books) }));
    } catch (e) {
      console.error("[loadBooks] 资料读取失败:", e);
      set({ error: errorText(e) });
    } finally {
      set({ loading: false });
    }
  },

  // One source after the other; each has its own outcome, in input order. A stopped batch
  // answers for the sources it started only.
  async importBooks(sources, onScanStatus, onClassify, control) {
    const outcomes: ImportOutcome[] = [];
    const addBook = (source: ImportSource, book: LibraryBook) => {
      if (source.type === "file" && source.file) pickedFiles.set(book.id, source.file);
      // In front of the list as it is now: imports running side by side each prepend as they finish.
      set((s) => ({ books: [book, ...s.books] }));
      if (book.format === "transcript") void get().runTranscription(book);
    };
    for (const [index, source] of sources.entries()) {
      if (control?.stop?.aborted) break;
      control?.onSourceStart?.(index, source);
      const giveUp = new AbortController();
      let timer: ReturnType<typeof setTimeout> | undefined;
      try {
        if (!importPipeline) throw new Error("no import pipeline was provided");
        const importing = importPipeline(
          source,
          (bookId, count) => get().patchBook(bookId, { totalChars: count }),
          (bookId, status) => {
            if (status === "SCANNED_PDF_LOW_INFO" || status === "AI_SKIPPED")
              set((s) => ({ classifyingIds: without(s.classifyingIds, bookId) }));
            onScanStatus?.(bookId, status);
          },
          (bookId, result) => {
            get().applyClassifyResult(bookId, result);
            try {
              onClassify?.(bookId, result);
            } catch (e) {
              console.error("[importBooks] 归类结果旁路回调抛错:", e);
            }
          },
          { signal: giveUp.signal },
        );
        const limit = new Promise<never>((_, reject) => {
          timer = setTimeout(() => {
            giveUp.abort();
            reject(new Error(IMPORT_TIMEOUT));
          }, sourceLimitMs);
        });
        // A book stored after all, its insert having begun before the limit, still joins the
        // shelf: memory keeps in step with the database.
        importing.then(
          (book) => giveUp.signal.aborted && addBook(source, book),
          () => {},
        );
        const book = await Promise.race([importing, limit]);
        addBook(source, book);
        outcomes.push({ filePath: source.path, book });
      } catch (e) {
        console.error("[importBooks] 导入失败:", source.path, e);
        const text = errorText(e);
        outcomes.push({
          filePath: source.path,
          error: text.includes("DUPLICATE") ? "DUPLICATE" : "PARSE_FAILED",
          errorMessage: text,
        });
      } finally {
        clearTimeout(timer);
      }
    }
    return outcomes;
  },

  async removeBook(bookId) {
    await libraryRepository.removeBook(bookId);
    pickedFiles.delete(bookId);
    clearTimeout(arrivalTimers.get(bookId));
    arrivalTimers.delete(bookId);
    set((s) => ({ books: s.books.filter((b) => b.id !== bookId) }));
  },

  async updateBookMeta(bookId, patch) {
    await libraryRepository.updateBookMeta(bookId, patch);
    const fields: Partial<LibraryBook> = {};
    if (patch.title !== undefined) fields.title = patch.title;
    if (patch.author !== undefined) fields.author = patch.author;
    get().patchBook(bookId, fields);
  },

  async saveProgress(bookId, progress) {
    await libraryRepository.saveProgress(bookId, progress);
    get().patchBook(bookId, { progress });
  },

  patchBook(bookId, patch) {
    set((s) => ({ books: s.books.map((b) => (b.id === bookId ? { ...b, ...patch } : b)) }));
  },

  markOpened(bookId) {
    const book = get().books.find((b) => b.id === bookId);
    if (!book || book.firstOpenedAt != null) return;
    const at = Date.now();
    get().patchBook(bookId, { firstOpenedAt: at });
    libraryRepository
      .markBookOpened(bookId, at)
      .catch(logFailure("[library]", "recording when the book was first opened"));
  },

  applyClassifyResult(bookId, result) {
    const s = get();
    if (s.classifyingIds.has(bookId)) {
      set({
        classifyingIds: without(s.classifyingIds, bookId),
        arrivedIds: result.topicId ? withItem(s.arrivedIds, bookId) : s.arrivedIds,
        bornTopicIds:
          result.topicId && result.topicIsNew
            ? withItem(s.bornTopicIds, result.topicId)
            : s.bornTopicIds,
      });
    }
    const book = get().books.find((b) => b.id === bookId);
    const patch: Partial<LibraryBook> = { aiSummary: result.aiSummary, tags: result.tags };
    // A topic the user chose is never overwritten by a classification.
    if (book?.topicSource !== "user") {
      patch.topicId = result.topicId;
      patch.topicSource = result.topicSource;
    }
    get().patchBook(bookId, patch);
    const topicId = result.topicId;
    if (topicId) {
      clearTimeout(arrivalTimers.get(bookId));
      arrivalTimers.set(
        bookId,
        setTimeout(() => {
          arrivalTimers.delete(bookId);
          set((now) => ({
            arrivedIds: without(now.arrivedIds, bookId),
            bornTopicIds: without(now.bornTopicIds, topicId),
          }));
        }, ARRIVAL_MS),
      );
    }
  },

  // One run per book from this page; never rejects: the outcome is the book's
  // transcriptReady flag or its entry in transcribeErrors.
  async runTranscription(book) {
    const id = book.id;
    if (get().transcribingIds.has(id)) return;
    set((s) => ({
      transcribeErrors: withoutKey(s.transcribeErrors, id),
      transcribingIds: withItem(s.transcribingIds, id),
      transcribeProgress: new Map(s.transcribeProgress).set(id, {
        phase: "extract",
        percent: 3,
        label: "准备中…",
      }),
    }));
    const podcast = book.format === "transcript" && !book.mediaPath && !!book.sourceUrl;
    const t = transcriber;

    let waiting = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let stalled!: (error: Error) => void;
    const watchdog = new Promise<never>((_, reject) => (stalled = reject));
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => stalled(new Error(TRANSCRIBE_STALLED)), TRANSCRIBE_WATCHDOG_MS);
    };
    const onProgress = (payload: unknown) => {
      // A run given up on may still report; its book is no longer waiting.
      if (!waiting || !t) return;
      arm();
      const p = t.describeProgress(payload);
      set((s) => {
        const percent = p.percent === -1 ? (s.transcribeProgress.get(id)?.percent ?? 0) : p.percent;
        return { transcribeProgress: new Map(s.transcribeProgress).set(id, { ...p, percent }) };
      });
    };
    arm();
    const run = !t
      ? Promise.reject(new Error("no transcriber was provided"))
      : podcast
        ? t.transcribePodcast(book, onProgress, (path) => get().patchBook(id, { mediaPath: path }))
        : t.transcribeLocalMedia(book, onProgress);
    const finish = (s: BooksState) => ({
      transcribingIds: without(s.transcribingIds, id),
      transcribeProgress: withoutKey(s.transcribeProgress, id),
    });
    try {
      // Whichever ends first; a run that fails after the watchdog is still handled by the
      // race, so its rejection goes nowhere.
      await Promise.race([run, watchdog]);
      waiting = false;
      set(finish);
      get().patchBook(id, { transcriptReady: true });
    } catch (e) {
      waiting = false;
      console.error("[transcription]", e);
      const message = errorText(e);
      set((s) => ({
        ...finish(s),
        transcribeErrors: new Map(s.transcribeErrors).set(id, message),
      }));
    } finally {
      clearTimeout(timer);
    }
  },

  async retryTranscription(bookId) {
    const book = get().books.find((b) => b.id === bookId);
    if (book) await get().runTranscription(book);
  },
}));

// Where a book can be reopened from: its path inside the desktop shell; in a plain browser
// the file picked for it in this page load, if any.
export function bookSourceFor(book: LibraryBook): ImportSource | null {
  if (isDesktopApp()) return { type: "path", path: book.filePath };
  const file = pickedFiles.get(book.id);
  return file ? { type: "file", file, path: book.filePath } : null;
}

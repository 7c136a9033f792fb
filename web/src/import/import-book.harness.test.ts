// @vitest-environment jsdom
// importBook against the real bridge and the migrated schema, on files made here and read
// as the file-system bridge would read them.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  paragraphArticle,
  startFakeWebServer,
  type FakeWebServer,
} from "../../../e2e/lib/fake-web-server.mjs";
import { setSourceHosts } from "@/config/source-hosts";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { booksStore, provideImportPipeline } from "@/library/books-store";
import { harness } from "../../test/harness";
import { emptyLibrary } from "../../test/library-db";
import { makeEpub, makePdf } from "../../test/import-fixtures";
import { PAGE_LIMIT_MS } from "./article/page-fetch";
import { importBook } from "./import-book";
import { PdfParser } from "./parsers/pdf-parser";
import { TEXT_FILE_LIMIT_BYTES } from "./size-limit";
import type { ScanStatus } from "./types";

const files = new Map<string, Uint8Array>();
// Sizes a file reports beyond its bytes here, so a huge file need not be made.
const sizes = new Map<string, number>();
vi.mock("@/lib/shell/fs", () => ({
  readFile: async (path: string) => {
    const bytes = files.get(path);
    if (!bytes) throw new Error(`文件不存在: ${path}`);
    return bytes;
  },
  stat: async (path: string) => {
    const bytes = files.get(path);
    if (!bytes) throw new Error(`文件不存在: ${path}`);
    return { size: sizes.get(path) ?? bytes.length };
  },
}));

// The web routes reach the fake sites with the test process's own fetch instead of the
// HTTP bridge, which this harness does not carry.
vi.mock("@/lib/shell", async (original) => ({
  ...(await original<typeof import("@/lib/shell")>()),
  appFetch: (url: string, init?: RequestInit) => fetch(url, init),
}));

let web: FakeWebServer;

function put(path: string, bytes: Uint8Array | string): string {
  files.set(path, typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes);
  return path;
}

const textFixture = (file: string) =>
  new Uint8Array(readFileSync(path.join(import.meta.dirname, "../../test/fixtures/text", file)));

async function rows(sql: string, values: unknown[] = []): Promise<Record<string, unknown>[]> {
  return (await getDatabase()).select(sql, values);
}

// The background parse's outcome, through the callbacks.
function watch() {
  let settle!: (v: { chars?: number; status?: ScanStatus }) => void;
  const done = new Promise<{ chars?: number; status?: ScanStatus }>(
    (resolve) => (settle = resolve),
  );
  return {
    done,
    onTotal: (_id: string, chars: number) => settle({ chars }),
    onScan: (_id: string, status: ScanStatus) => settle({ status }),
  };
}

beforeAll(async () => {
  web = await startFakeWebServer();
  setSourceHosts({ podcastServiceDomain: "127.0.0.1" });
  await getDatabase();
  const lib = await import("pdfjs-dist/legacy/build/pdf.mjs");
  lib.GlobalWorkerOptions.workerSrc = pathToFileURL(
    createRequire(import.meta.url).resolve("pdfjs-dist/legacy/build/pdf.worker.mjs"),
  ).href;
}, MIGRATING_TEST_TIMEOUT_MS);

afterAll(async () => {
  setSourceHosts(null);
  await web.close();
});

beforeEach(async () => {
  vi.restoreAllMocks();
  vi.spyOn(console, "info").mockImplementation(() => {});
  await emptyLibrary();
});

describe("importBook", () => {
  it("stores a text file as an article with its text, and refuses the same path again", async () => {
    const path = put("/home/u/notes.TXT", "第一行\n第二行");
    const w = watch();
    const book = await importBook({ type: "path", path }, w.onTotal, w.onScan);
    expect(book).toMatchObject({
      filePath: path,
      title: "notes",
      format: "article",
      author: "",
      language: "",
    });
    expect(book.sourceUrl).toBeUndefined();
    expect(await w.done).toEqual({ chars: 7 });
    expect(await rows("SELECT title, format, source_url, total_chars, toc FROM books")).toEqual([
      { title: "notes", format: "article", source_url: null, total_chars: 7, toc: "[]" },
    ]);
    expect(await rows("SELECT raw_text FROM content_raw WHERE book_id = ?", [book.id])).toEqual([
      { raw_text: "第一行\n第二行" },
    ]);

    await expect(importBook({ type: "path", path })).rejects.toThrow("DUPLICATE");
    // The same file under another path is another book.
    await importBook({ type: "path", path: put("/home/u/copy/notes.TXT", "第一行\n第二行") });
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 2 }]);
  });

  // The same text in each encoding, made with iconv from utf-8.txt (the UTF-16 files carry
  // a byte-order mark, the GB18030 one none, as Chinese .txt books come).
  it.each(["utf-8.txt", "utf-8-bom.txt", "utf-16le-bom.txt", "utf-16be-bom.txt", "gb18030.txt"])(
    "stores the text of %s decoded",
    async (name) => {
      const expected = new TextDecoder().decode(textFixture("utf-8.txt"));
      const w = watch();
      const book = await importBook(
        { type: "path", path: put(`/home/u/${name}`, textFixture(name)) },
        w.onTotal,
      );
      expect(await rows("SELECT raw_text FROM content_raw WHERE book_id = ?", [book.id])).toEqual([
        { raw_text: expected },
      ]);
      expect(expected).toContain("天气很好，𠮷祥。");
      expect(await w.done).toEqual({ chars: expected.length });
    },
  );

  it("refuses a text file above the size limit before reading it, and stores nothing", async () => {
    const path = put("/home/u/huge.txt", "x");
    sizes.set(path, TEXT_FILE_LIMIT_BYTES + 1);
    await expect(importBook({ type: "path", path })).rejects.toThrow(
      "FILE_TOO_LARGE: 65 MB > 64 MB",
    );
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 0 }]);
    sizes.set(path, TEXT_FILE_LIMIT_BYTES);
    const atLimit = await importBook({ type: "path", path });
    expect(await rows("SELECT id FROM books")).toEqual([{ id: atLimit.id }]);
  });

  it("stores nothing for a source whose caller gave up before its parse ended", async () => {
    const path = put("/home/u/late.txt", "late");
    const giveUp = new AbortController();
    giveUp.abort();
    await expect(
      importBook({ type: "path", path }, undefined, undefined, undefined, {
        signal: giveUp.signal,
      }),
    ).rejects.toThrow();
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 0 }]);
  });

  it("answers DUPLICATE when two imports of one path race past the check", async () => {
    const path = put("/home/u/race.txt", "text");
    const inserts = harness().calls.filter((c) =>
      JSON.stringify(c.args).includes("INSERT INTO books"),
    ).length;
    const outcomes = await Promise.allSettled([
      importBook({ type: "path", path }),
      importBook({ type: "path", path }),
    ]);
    expect(outcomes.map((o) => o.status).sort()).toEqual(["fulfilled", "rejected"]);
    const failure = outcomes.find((o) => o.status === "rejected") as PromiseRejectedResult;
    expect((failure.reason as Error).message).toBe("DUPLICATE");
    // Both passed the check: the second was refused by the UNIQUE index.
    expect(
      harness().calls.filter((c) => JSON.stringify(c.args).includes("INSERT INTO books")).length,
    ).toBe(inserts + 2);
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 1 }]);
  });

  it("stores a PDF's text once when two imports of it race, the refused one letting its reading go", async () => {
    const path = put("/home/u/race.pdf", makePdf({ pages: ["p1", "p2"] }));
    const abandon = vi.spyOn(PdfParser, "abandon");
    const w = watch();
    const outcomes = await Promise.allSettled([
      importBook({ type: "path", path }, w.onTotal),
      importBook({ type: "path", path }, w.onTotal),
    ]);
    expect(outcomes.map((o) => o.status).sort()).toEqual(["fulfilled", "rejected"]);
    expect(abandon).toHaveBeenCalledTimes(1);
    expect(await w.done).toEqual({ chars: 4 });
    expect(await rows("SELECT raw_text FROM content_raw")).toEqual([{ raw_text: "p1\n\np2" }]);
  });

  it("stores an EPUB with its cleaned title, every level of its contents and the spine's length", async () => {
    const nav = [
      {
        label: "A",
        href: "c1.xhtml",
        children: [
          {
            label: "B",
            href: "c2.xhtml",
            children: [
              { label: "C", href: "c3.xhtml", children: [{ label: "D", href: "c3.xhtml#d" }] },
            ],
          },
        ],
      },
    ];
    const chapters = [1, 2, 3].map((n) => ({
      file: `c${n}.xhtml`,
      body: `<p>${"x".repeat(n * 10)}</p>`,
    }));
    const path = put(
      "/home/u/b.epub",
      await makeEpub({ title: "[Series] 《Title》 【Edition】", chapters, nav }),
    );
    const w = watch();
    const book = await importBook({ type: "path", path }, w.onTotal, w.onScan);
    expect(book.title).toBe("Title Edition");
    expect(await w.done).toEqual({ chars: 60 });
    const [row] = await rows("SELECT toc, total_chars, format, language FROM books");
    expect(row).toMatchObject({ total_chars: 60, format: "epub", language: "en" });
    const toc = JSON.parse(String(row!.toc));
    expect(toc[0].subitems[0].subitems[0].subitems).toMatchObject([
      { label: "D", href: "c3.xhtml#d", subitems: [] },
    ]);

    const untitled = put("/home/u/Untitled Book.EPUB", await makeEpub({ chapters, nav }));
    expect((await importBook({ type: "path", path: untitled })).title).toBe("Untitled Book");
  });

  it("stores a PDF's page text in the background", async () => {
    const path = put("/home/u/Two Pages.pdf", makePdf({ pages: ["p1", "p2"] }));
    const w = watch();
    const book = await importBook({ type: "path", path }, w.onTotal, w.onScan);
    expect(book).toMatchObject({ title: "Two Pages", format: "pdf" });
    expect(await w.done).toEqual({ chars: 4 });
    expect(await rows("SELECT raw_text FROM content_raw WHERE book_id = ?", [book.id])).toEqual([
      { raw_text: "p1\n\np2" },
    ]);

    // A Title of blanks alone counts as none.
    const blank = put("/home/u/Blank Title.pdf", makePdf({ title: " \t ", pages: ["p1"] }));
    expect((await importBook({ type: "path", path: blank })).title).toBe("Blank Title");
  });

  it.each([
    ["scan_0001.pdf", "SCANNED_PDF_LOW_INFO"],
    ["Annual Report 2023.pdf", "SCANNED_PDF"],
  ])("reports a text-free PDF named %s as %s and stores no text", async (name, status) => {
    const path = put(`/home/u/${name}`, makePdf({ pages: [null, "later"] }));
    const w = watch();
    const book = await importBook({ type: "path", path }, w.onTotal, w.onScan);
    expect(await w.done).toEqual({ status });
    expect(await rows("SELECT total_chars FROM books WHERE id = ?", [book.id])).toEqual([
      { total_chars: null },
    ]);
    expect(await rows("SELECT COUNT(*) AS n FROM content_raw")).toEqual([{ n: 0 }]);
  });

  it("stores a media file as a transcript to be, with its path", async () => {
    const w = watch();
    const book = await importBook({ type: "path", path: "/home/u/talk.mp4" }, w.onTotal, w.onScan);
    expect(book).toMatchObject({
      title: "talk",
      format: "transcript",
      mediaPath: "/home/u/talk.mp4",
    });
    expect(await w.done).toEqual({ chars: 0 });
    expect(await rows("SELECT media_path, total_chars FROM books")).toEqual([
      { media_path: "/home/u/talk.mp4", total_chars: 0 },
    ]);
  });

  it.each([
    ["/home/u/a.docx", "Unsupported format: .docx"],
    ["/home/u/README", "Unsupported format: ./home/u/readme"],
    ["/home/u/cut.pdf", null],
    ["/home/u/broken.epub", null],
    ["/home/u/no-container.epub", "File not found in the epub: /META-INF/container.xml"],
    ["/home/u/missing.txt", "文件不存在: /home/u/missing.txt"],
  ])("refuses %s and stores nothing", async (path, message) => {
    if (path.endsWith("cut.pdf")) put(path, makePdf({ pages: ["p1"] }).slice(0, 60));
    if (path.endsWith("broken.epub")) put(path, "PK\u0003\u0004 not really a zip");
    if (path.endsWith("no-container.epub"))
      put(
        path,
        await makeEpub({ chapters: [{ file: "c.xhtml", body: "x" }], nav: [], noContainer: true }),
      );
    const failure = importBook({ type: "path", path });
    if (message) await expect(failure).rejects.toThrow(message);
    else await expect(failure).rejects.toThrow();
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 0 }]);
  });

  it("cuts a long first line to 120 characters", async () => {
    const path = put(`/home/u/${"长".repeat(200)}.txt`, "x");
    expect((await importBook({ type: "path", path })).title).toBe("长".repeat(120) + "…");
  });
});

describe("importBook from the web", () => {
  it("stores an article under the address as entered, its HTML sanitised", async () => {
    const path = `${web.base}/article`;
    const book = await importBook({ type: "path", path });
    expect(book).toMatchObject({
      title: "Tide Pools at Dawn",
      sourceUrl: path,
      format: "article",
      language: "en",
    });
    const [raw] = await rows("SELECT raw_text FROM content_raw WHERE book_id = ?", [book.id]);
    expect(String(raw!.raw_text)).toContain("The tide pools at the north end");
    expect(String(raw!.raw_text)).not.toMatch(/onclick|onerror|<script|javascript:/);
    await expect(importBook({ type: "path", path })).rejects.toThrow("DUPLICATE");
  });

  it("takes an address whose scheme is written in capitals as a web address", async () => {
    const path = `${web.base.replace(/^http/, "HTTP")}/article`;
    const book = await importBook({ type: "path", path });
    expect(book).toMatchObject({ title: "Tide Pools at Dawn", sourceUrl: path, format: "article" });
  });

  it("stores a podcast episode as a transcript to be, keyed by the address given", async () => {
    const path = `${web.base}/episode/abc`;
    const book = await importBook({ type: "path", path });
    expect(book).toMatchObject({
      title: "Slow Mornings",
      author: "Pod",
      format: "transcript",
      sourceUrl: path,
    });
    expect(
      await rows("SELECT file_path, language, media_path, toc, source_url, cover_data FROM books"),
    ).toEqual([
      {
        file_path: path,
        language: "",
        media_path: null,
        toc: "[]",
        source_url: path,
        cover_data: "data:image/jpeg;base64,/9j/4AAQSkZJRv/Z",
      },
    ]);
    await expect(importBook({ type: "path", path })).rejects.toThrow("DUPLICATE");
  });

  it.each([
    ["https://podcasts.apple.com/cn/podcast/x/id1", "UNSUPPORTED_PODCAST_SOURCE"],
    ["/episode/paid", "XIAOYUZHOU_PRIVATE_MEDIA"],
    ["/empty", "READABILITY_FAILED"],
    // Files served at a page's address: by their media type, or by their bytes.
    ["/photo.png", "NOT_A_WEB_PAGE: image/png"],
    ["/archive.zip", "NOT_A_WEB_PAGE: application/zip"],
    ["/random", "NOT_A_WEB_PAGE: binary"],
    ["/download", "NOT_A_WEB_PAGE: binary"],
  ])("refuses %s with %s and stores nothing", async (address, code) => {
    const path = address.startsWith("/") ? web.base + address : address;
    await expect(importBook({ type: "path", path })).rejects.toThrow(code);
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 0 }]);
  });
});

describe("pages fetched for an import", () => {
  it.each([
    ["zh-hant", "BIG5", ""],
    ["ja", "SHIFT_JIS", "?declare=meta"],
    ["ko", "EUC-KR", "?declare=header"],
    ["fr", "CP1252", ""],
    ["ru", "KOI8-R", "?declare=meta"],
  ])("reads an article of %s in %s%s", async (name, encoding, declare) => {
    const article = paragraphArticle(name);
    const book = await importBook({
      type: "path",
      path: `${web.base}/encoded/${name}/${encoding}${declare}`,
    });
    expect(book.title).toBe(article.title);
    const [raw] = await rows("SELECT raw_text FROM content_raw WHERE book_id = ?", [book.id]);
    const text = new DOMParser().parseFromString(String(raw!.raw_text), "text/html").body
      .textContent;
    for (const paragraph of article.paragraphs) expect(text).toContain(paragraph);
  });

  it("gives up on a server that accepts the request and never answers", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      const importing = importBook({ type: "path", path: `${web.base}/hang` });
      importing.catch(() => {});
      while (!web.requests.some((r) => r.path === "/hang"))
        await new Promise((resolve) => setImmediate(resolve));
      await vi.advanceTimersByTimeAsync(PAGE_LIMIT_MS);
      await expect(importing).rejects.toThrow("Request timed out after 30 s");
    } finally {
      vi.useRealTimers();
    }
    expect(await rows("SELECT COUNT(*) AS n FROM books")).toEqual([{ n: 0 }]);
  });
});

describe("booksStore.importBooks", () => {
  beforeAll(() => provideImportPipeline(importBook));

  it("puts each imported book in front of the list and reports each failure in order", async () => {
    booksStore.setState({ books: [] });
    const a = put("/home/u/a.txt", "aaa");
    const outcomes = await booksStore.getState().importBooks([
      { type: "path", path: a },
      { type: "path", path: a },
      { type: "path", path: "/home/u/x.doc" },
    ]);
    expect(outcomes.map((o) => ("book" in o ? o.book.title : o.error))).toEqual([
      "a",
      "DUPLICATE",
      "PARSE_FAILED",
    ]);
    expect(booksStore.getState().books.map((b) => b.title)).toEqual(["a"]);
    await vi.waitFor(() => expect(booksStore.getState().books[0]?.totalChars).toBe(3), {
      timeout: 10_000,
    });
  });

  it("reports the real pipeline's refusal of a file it has no parser for", async () => {
    expect(await booksStore.getState().importBooks([{ type: "path", path: "/a.docx" }])).toEqual([
      { filePath: "/a.docx", error: "PARSE_FAILED", errorMessage: "Unsupported format: .docx" },
    ]);
  });
});

import JSZip from "jszip";
// @vitest-environment jsdom
// The file parsers on fixtures made here.
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { corruptEntry, makeEpub, makePdf } from "../../../test/import-fixtures";
import type { TocEntry } from "@/library/types";
import type { ImportSource } from "../types";
import { EpubParser } from "./epub-parser";
import { NO_READABLE_CONTENT_MESSAGE } from "./epub-open";
import { PdfParser } from "./pdf-parser";

// The files the file-system bridge would read, by path, and the paths read.
const files = new Map<string, Uint8Array>();
const reads: string[] = [];
vi.mock("@/lib/shell/fs", () => ({
  readFile: async (path: string) => {
    reads.push(path);
    const bytes = files.get(path);
    if (!bytes) throw new Error(`missing ${path}`);
    return bytes;
  },
}));

function fileSource(name: string, bytes: Uint8Array): ImportSource {
  const path = `/home/u/${name}`;
  files.set(path, bytes);
  return { type: "path", path };
}

beforeAll(async () => {
  // Under Node pdf.js runs its worker in-process, loaded from the package's own file.
  const lib = await import("pdfjs-dist/legacy/build/pdf.mjs");
  const worker = createRequire(import.meta.url).resolve("pdfjs-dist/legacy/build/pdf.worker.mjs");
  lib.GlobalWorkerOptions.workerSrc = pathToFileURL(worker).href;
});

describe("PdfParser", () => {
  it("reads the metadata title and joins page texts with a blank line", async () => {
    const source = fileSource("two.pdf", makePdf({ title: "Two Pages", pages: ["p1", "p2"] }));
    expect(await PdfParser.quickParse(source)).toEqual({
      title: "Two Pages",
      author: "",
      language: "en",
      coverData: null,
      toc: [],
      format: "pdf",
    });
    expect(await PdfParser.deepParse(source)).toEqual({ totalChars: 4, rawText: "p1\n\np2" });
    expect(reads.filter((path) => path === source.path)).toHaveLength(1);
  });

  it("reads the text afresh for the deep parse once the import let the quick one's go", async () => {
    const source = fileSource("dropped.pdf", makePdf({ pages: ["p1", "p2"] }));
    await PdfParser.quickParse(source);
    PdfParser.abandon!(source);
    expect(await PdfParser.deepParse(source)).toEqual({ totalChars: 4, rawText: "p1\n\np2" });
    expect(reads.filter((path) => path === source.path)).toHaveLength(2);
  });

  it("counts a PDF as scanned exactly when its first page has no text", async () => {
    const scanned = fileSource("scan.pdf", makePdf({ pages: [null, "later text"] }));
    expect(await PdfParser.deepParse(scanned)).toEqual({ totalChars: 0, scanError: "SCANNED_PDF" });
    const laterImage = fileSource("mixed.pdf", makePdf({ pages: ["only   page  one", null] }));
    expect(await PdfParser.deepParse(laterImage)).toEqual({
      totalChars: 13,
      rawText: "only page one",
    });
  });

  it("keeps page order and skips text-free pages in a long document, alone and with the workers it starts", async () => {
    const pages = Array.from({ length: 90 }, (_, i) => (i === 40 ? null : `page  ${i + 1} `));
    const expected = pages.filter((p) => p !== null).map((p) => p.replace(/\s+/g, " ").trim());
    const source = fileSource("long.pdf", makePdf({ pages }));
    for (let read = 0; read < 2; read++)
      expect(await PdfParser.deepParse(source)).toEqual({
        totalChars: expected.join("").length,
        rawText: expected.join("\n\n"),
      });
  });

  it("fails on a truncated file", async () => {
    const bytes = makePdf({ pages: ["p1"] });
    await expect(PdfParser.quickParse(fileSource("cut.pdf", bytes.slice(0, 40)))).rejects.toThrow();
  });
});

describe("EpubParser", () => {
  type Shape = [string, string, Shape[]];
  const shape = (toc: TocEntry[]): Shape[] => toc.map((e) => [e.label, e.href, shape(e.subitems)]);
  const chapter = (n: number, length: number) => ({
    file: `ch${n}.xhtml`,
    body: `<p>${String(n).repeat(length)}</p>`,
  });
  const deepNav = [
    {
      label: " 前言 ",
      href: "ch1.xhtml",
      children: [
        {
          label: "L2",
          href: "ch2.xhtml#a",
          children: [
            { label: "L3", href: "ch2.xhtml#b", children: [{ label: "L4", href: "ch2.xhtml#c" }] },
          ],
        },
      ],
    },
    { label: "", href: "ch3.xhtml" },
  ];

  it("cleans the title, keeps every level of the contents and writes the seed", async () => {
    const bytes = await makeEpub({
      title: "[Series] 《Title》 【Edition】",
      creator: "Ann",
      language: "ZH-Hans",
      chapters: [chapter(1, 50), chapter(2, 150), chapter(3, 300)],
      nav: deepNav,
    });
    const parsed = await EpubParser.quickParse(fileSource("book.epub", bytes));
    expect(parsed).toMatchObject({
      title: "Title Edition",
      author: "Ann",
      language: "zh",
      format: "epub",
      coverData: null,
    });
    expect(parsed.toc).toEqual([
      // epub.js names an entry without an id after its address.
      {
        id: "ch1.xhtml",
        label: "前言",
        href: "ch1.xhtml",
        subitems: [
          {
            id: "ch2.xhtml#a",
            label: "L2",
            href: "ch2.xhtml#a",
            subitems: [
              {
                id: "ch2.xhtml#b",
                label: "L3",
                href: "ch2.xhtml#b",
                subitems: [{ id: "ch2.xhtml#c", label: "L4", href: "ch2.xhtml#c", subitems: [] }],
              },
            ],
          },
        ],
      },
      { id: "ch3.xhtml", label: "Chapter 2", href: "ch3.xhtml", subitems: [] },
    ]);
    expect(parsed.seedText).toBe("书名：Title Edition\n作者：Ann\n目录：前言、Chapter 2");
  });

  // EPUB 2 books carry an NCX, and many give every navPoint the same id.
  it.each([
    ["one id shared by every navPoint", () => "navpoint"],
    ["no ids", () => ""],
    ["unique ids", (n: number) => `np-${n}`],
  ])("nests an NCX's contents as its elements do, with %s", async (_, ncxId) => {
    const nav = [
      ...deepNav,
      { label: "Part 2", href: "ch3.xhtml#p2", children: [{ label: "2.1", href: "ch3.xhtml#x" }] },
    ];
    const bytes = await makeEpub({
      title: "T",
      chapters: [chapter(1, 50), chapter(2, 150), chapter(3, 300)],
      nav,
      ncxId,
    });
    const parsed = await EpubParser.quickParse(fileSource("ncx.epub", bytes));
    expect(shape(parsed.toc)).toEqual([
      [
        "前言",
        "ch1.xhtml",
        [["L2", "ch2.xhtml#a", [["L3", "ch2.xhtml#b", [["L4", "ch2.xhtml#c", []]]]]]],
      ],
      ["Chapter 2", "ch3.xhtml", []],
      ["Part 2", "ch3.xhtml#p2", [["2.1", "ch3.xhtml#x", []]]],
    ]);
    expect(parsed.toc[0]?.id).toBe(ncxId(1) || "toc-0");
  });

  it("reads every entry of a navigation document in its own folder, headings without links too", async () => {
    const zip = new JSZip();
    zip.file("mimetype", "application/epub+zip", { compression: "STORE" });
    zip.file(
      "META-INF/container.xml",
      '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
    );
    zip.file(
      "OEBPS/content.opf",
      '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">' +
        '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:t</dc:identifier><dc:title>T</dc:title></metadata>' +
        '<manifest><item id="nav" href="toc/nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>' +
        '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>' +
        '<item id="c1" href="text/ch1.xhtml" media-type="application/xhtml+xml"/></manifest>' +
        '<spine toc="ncx"><itemref idref="c1"/></spine></package>',
    );
    zip.file(
      "OEBPS/toc/nav.xhtml",
      '<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>' +
        '<nav epub:type="landmarks"><ol><li><a href="../text/ch1.xhtml">Start</a></li></ol></nav>' +
        '<nav epub:type="toc"><h1>Contents</h1><div><ol>' +
        '<li><span>Part One</span><ol><li><a href="../text/ch1.xhtml#%E7%AC%AC%E4%B8%80">第一</a></li><li><a href="../text/ch1.xhtml#b">B</a></li></ol></li>' +
        '<li id="end"><a href="../text/ch1.xhtml#end">End</a></li></ol></div></nav></body></html>',
    );
    zip.file(
      "OEBPS/toc.ncx",
      '<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap>' +
        '<navPoint id="n1"><navLabel><text>Only</text></navLabel><content src="text/ch1.xhtml"/></navPoint></navMap></ncx>',
    );
    zip.file(
      "OEBPS/text/ch1.xhtml",
      '<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><body><p>x</p></body></html>',
    );
    const bytes = await zip.generateAsync({ type: "uint8array" });
    const parsed = await EpubParser.quickParse(fileSource("nav.epub", bytes));
    expect(shape(parsed.toc)).toEqual([
      [
        "Part One",
        "",
        [
          ["第一", "text/ch1.xhtml#第一", []],
          ["B", "text/ch1.xhtml#b", []],
        ],
      ],
      ["End", "text/ch1.xhtml#end", []],
    ]);
    expect(parsed.toc[1]?.id).toBe("end");
  });

  it("sums the spine's text, takes the seed and the introduction from their chapters", async () => {
    const bytes = await makeEpub({
      title: "T",
      chapters: [chapter(1, 50), chapter(2, 150), chapter(3, 300)],
      nav: deepNav,
    });
    const deep = await EpubParser.deepParse(fileSource("book.epub", bytes));
    expect(deep.totalChars).toBe(500);
    expect(deep.seedText).toBe("2".repeat(150));
    expect(deep.introText).toBe("1".repeat(50));
  });

  // Damaged books answer: what reads is imported and counted, the rest is skipped; a book
  // with nothing of its spine readable fails with why.
  const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const picture = (n: number) => ({ file: `p${n}.png`, body: PNG, type: "image/png" });
  const contents = [{ label: "One", href: "ch1.xhtml" }];
  it.each<
    [string, () => Promise<Uint8Array>, { title: string; toc: number; chars: number } | null]
  >([
    [
      "a chapter the archive lacks",
      () =>
        makeEpub({
          title: "T",
          chapters: [chapter(1, 50), { file: "ch2.xhtml", body: null }, chapter(3, 300)],
          nav: contents,
        }),
      { title: "T", toc: 1, chars: 350 },
    ],
    [
      "a chapter that does not inflate",
      async () =>
        corruptEntry(
          await makeEpub({
            title: "T",
            chapters: [chapter(1, 50), chapter(2, 150)],
            nav: contents,
          }),
          "OEBPS/ch2.xhtml",
        ),
      { title: "T", toc: 1, chars: 50 },
    ],
    [
      "a missing navigation document",
      () =>
        makeEpub({ title: "T", chapters: [chapter(1, 50)], nav: contents, contentsMissing: true }),
      { title: "T", toc: 0, chars: 50 },
    ],
    [
      "a missing NCX",
      () =>
        makeEpub({
          title: "T",
          chapters: [chapter(1, 50)],
          nav: contents,
          ncxId: (n) => `n${n}`,
          contentsMissing: true,
        }),
      { title: "T", toc: 0, chars: 50 },
    ],
    [
      "a missing picture",
      () =>
        makeEpub({
          title: "T",
          chapters: [chapter(1, 50), { file: "p.png", body: null, type: "image/png" }],
          nav: contents,
        }),
      { title: "T", toc: 1, chars: 50 },
    ],
    [
      "pages that are pictures",
      () => makeEpub({ title: "Pictures", chapters: [picture(1), picture(2)], nav: [] }),
      { title: "Pictures", toc: 0, chars: 0 },
    ],
    [
      "every chapter missing",
      () =>
        makeEpub({
          title: "T",
          chapters: [
            { file: "ch1.xhtml", body: null },
            { file: "ch2.xhtml", body: null },
          ],
          nav: contents,
          contentsMissing: true,
        }),
      null,
    ],
    [
      "every chapter broken",
      async () =>
        corruptEntry(
          await makeEpub({ title: "T", chapters: [chapter(1, 50)], nav: contents }),
          "OEBPS/ch1.xhtml",
        ),
      null,
    ],
    ["an empty spine", () => makeEpub({ title: "T", chapters: [], nav: [] }), null],
  ])("answers for %s", async (_, make, expected) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const source = fileSource("damaged.epub", await make());
      if (expected === null) {
        await expect(EpubParser.quickParse(source)).rejects.toThrow(NO_READABLE_CONTENT_MESSAGE);
        await expect(EpubParser.deepParse(source)).rejects.toThrow(NO_READABLE_CONTENT_MESSAGE);
        return;
      }
      const parsed = await EpubParser.quickParse(source);
      expect({ title: parsed.title, toc: parsed.toc.length }).toEqual({
        title: expected.title,
        toc: expected.toc,
      });
      expect((await EpubParser.deepParse(source)).totalChars).toBe(expected.chars);
      // Nothing is lost without a word in the log.
      if (expected.title === "T") expect(warn).toHaveBeenCalled();
    } finally {
      warn.mockRestore();
    }
  });

  it("fails on a file that is not an EPUB", async () => {
    await expect(
      EpubParser.quickParse(fileSource("bad.epub", new TextEncoder().encode("not a zip"))),
    ).rejects.toThrow();
  });
});

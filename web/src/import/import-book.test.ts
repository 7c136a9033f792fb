// The import outside the shell, and the EPUB contents rules on their own.
import { describe, expect, it } from "vitest";
import { importBook } from "./import-book";
import { convertToc, hrefsMatch } from "./parsers/epub-parser";

describe("importBook in a plain browser", () => {
  it("builds the book from the picked file, stores nothing and still reports the length", async () => {
    const file = new File(["潮水\n退去"], "潮汐.txt");
    let reported: [string, number] | null = null;
    const done = new Promise<void>((resolve) => {
      void importBook({ type: "file", file, path: "潮汐.txt" }, (id, n) => {
        reported = [id, n];
        resolve();
      }).then((book) => {
        expect(book).toMatchObject({
          title: "潮汐",
          format: "article",
          filePath: "潮汐.txt",
          topicSource: "ai",
          firstOpenedAt: null,
        });
      });
    });
    await done;
    expect(reported![1]).toBe(5);
  });
});

describe("EPUB contents", () => {
  it("names entries without id or label by their place", () => {
    expect(
      convertToc([
        { id: "", href: "", label: "  ", subitems: [] },
        { id: "n", href: "b.html", label: " B ", subitems: [] },
      ] as never),
    ).toEqual([
      { id: "toc-0", label: "Chapter 1", href: "", subitems: [] },
      { id: "n", label: "B", href: "b.html", subitems: [] },
    ]);
  });

  it.each([
    ["./text/intro.xhtml#p1", "text/intro.xhtml", true],
    ["OEBPS/text/intro.xhtml", "text/intro.xhtml", true],
    ["intro.xhtml", "other.xhtml", false],
    ["#only", "intro.xhtml", false],
  ])("%s against %s: %s", (a, b, same) => {
    expect(hrefsMatch(a, b)).toBe(same);
  });
});

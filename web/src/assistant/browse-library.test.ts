// browse_library at its three levels against a library in memory: what each level lists,
// how a book's text is paged (never splitting a surrogate pair) and how stored HTML reads.
import { describe, expect, it } from "vitest";
import { libraryBook } from "../../test/books";
import { browseLibrary, htmlToPlainText, pageBounds, toolBookSummary } from "./browse-library";
import { fakeToolDeps } from "./testing/fake-tool-deps";

const topics = [
  { id: "t2", name: "海洋", source: "user" as const },
  { id: "uncategorized", name: "同名主题", source: "user" as const },
  { id: "t1", name: "空主题", source: "ai" as const },
];
const books = [
  libraryBook("old", { topicId: "t2", createdAt: 1000 }),
  libraryBook("new", {
    topicId: "t2",
    createdAt: 3000,
    author: "Mara",
    sourceUrl: "https://a.example/x",
  }),
  libraryBook("lost", { topicId: "gone" }),
  libraryBook("loose", { createdAt: 0 }),
  libraryBook("tx", { format: "transcript", transcriptReady: false }),
];

describe("browse_library levels", () => {
  it("gives the overview with per-topic counts; a book of a missing topic counts only in the total", async () => {
    const { deps } = fakeToolDeps({ books, topics });
    expect(await browseLibrary({}, deps)).toEqual({
      total_books: 5,
      topics: [
        { topic_id: "t2", name: "海洋", books: 2 },
        { topic_id: "uncategorized", name: "同名主题", books: 0 },
        { topic_id: "t1", name: "空主题", books: 0 },
      ],
      uncategorized: { topic_id: "uncategorized", name: "未归类", books: 2 },
      note: "传 topic_id 列该主题下的书，再传 book_id 读那本书的原文。",
    });
  });

  it("lists a topic's books newest first, and the uncategorized ones even beside a topic of that id", async () => {
    const { deps } = fakeToolDeps({ books, topics });
    const listed = await browseLibrary({ topicId: " t2 " }, deps);
    expect(listed).toMatchObject({ topic_id: "t2", topic_name: "海洋", book_count: 2 });
    expect(listed.books).toEqual([
      {
        book_id: "new",
        title: "new",
        author: "Mara",
        type: "epub",
        source_url: "https://a.example/x",
        imported_at: "1970-01-01T00:00:03.000Z",
        status: "正常",
      },
      {
        book_id: "old",
        title: "old",
        type: "epub",
        imported_at: "1970-01-01T00:00:01.000Z",
        status: "正常",
      },
    ]);
    const loose = await browseLibrary({ topic_id: "uncategorized" }, deps);
    expect(loose).toMatchObject({ topic_name: "未归类", book_count: 2 });
    expect((loose.books as { book_id: string }[]).map((b) => b.book_id)).toEqual(["tx", "loose"]);
    await expect(browseLibrary({ topic_id: "nope" }, deps)).rejects.toThrow(
      '没有 id 为「nope」的主题。先不带参数调一次 browse_library 看主题总览，再原样抄 topic_id（未归类的书传 "uncategorized"）。',
    );
  });

  it("reads a book (its id wins over a topic id), and says why when there is nothing to read", async () => {
    const { deps } = fakeToolDeps({ books, topics, texts: { old: "  plain text  " } });
    expect(await browseLibrary({ book_id: "old", topic_id: "t1" }, deps)).toMatchObject({
      book_id: "old",
      text: "plain text",
      total_chars: 10,
      has_more: false,
    });
    const transcribing = await browseLibrary({ bookId: "tx" }, deps);
    expect(transcribing).toMatchObject({ status: "转写中" });
    expect(transcribing).not.toHaveProperty("text");
    expect(await browseLibrary({ book_id: "loose" }, deps)).toMatchObject({
      status: "无可读原文",
      note: "这本书没有存成可直接读取的纯文本（EPUB 这类要在 app 内阅读），本工具读不到它的正文。",
    });
    await expect(browseLibrary({ book_id: "x1" }, deps)).rejects.toThrow(
      "没有 id 为「x1」的书。先不带参数调一次 browse_library 看主题总览、再传 topic_id 列书单，然后原样抄那里的 book_id。",
    );
  });

  it("summarises a transcript as ready once its transcript is stored", () => {
    expect(
      toolBookSummary(libraryBook("t", { format: "transcript", transcriptReady: true })).status,
    ).toBe("正常");
    expect(toolBookSummary(libraryBook("t", { createdAt: 9e15 }))).not.toHaveProperty(
      "imported_at",
    );
  });
});

describe("paging a book's text", () => {
  const text = "字".repeat(45_000);
  const read = async (args: Record<string, unknown>) => {
    const { deps } = fakeToolDeps({ books: [libraryBook("b")], texts: { b: text } });
    return browseLibrary({ book_id: "b", ...args }, deps);
  };

  it.each([
    [{}, { offset: 0, returned_chars: 20_000, has_more: true, next_offset: 20_000 }],
    [{ offset: 40_000 }, { offset: 40_000, returned_chars: 5_000, has_more: false }],
    [{ offset: "99999" }, { offset: 45_000, returned_chars: 0, has_more: false, text: "" }],
    [
      { offset: -3, max_chars: "0" },
      { offset: 0, returned_chars: 1 },
    ],
    [{ max_chars: 80_000 }, { returned_chars: 45_000, has_more: false }],
    [{ maxChars: 30_000.9 }, { returned_chars: 30_000 }],
    [{ max_chars: null, maxChars: 7 }, { returned_chars: 7 }],
    [{ max_chars: "abc" }, { returned_chars: 20_000 }],
  ])("%j", async (args, expected) => {
    const page = await read(args);
    expect(page).toMatchObject({ total_chars: 45_000, ...expected });
    if (page.has_more)
      expect(page.note).toBe(`正文还没读完，接着读就把 offset 传成 ${page.next_offset} 再调一次。`);
    else {
      expect(page).not.toHaveProperty("next_offset");
      expect(page).not.toHaveProperty("note");
    }
  });

  it("never splits a surrogate pair, and its pages join back to the text", () => {
    const mixed = "a😀b😀😀c" + "😀".repeat(10) + "文";
    for (const size of [1, 2, 3, 4, 7]) {
      let offset = 0;
      const pages: string[] = [];
      for (;;) {
        const [start, end] = pageBounds(mixed, offset, size);
        expect(start).toBe(offset);
        const page = mixed.slice(start, end);
        expect(page.length).toBeGreaterThan(0);
        expect(page).not.toMatch(/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/);
        pages.push(page);
        if (end >= mixed.length) break;
        offset = end;
      }
      expect(pages.join("")).toBe(mixed);
    }
    // An offset inside a pair starts at the pair.
    expect(pageBounds("a😀b", 2, 5)).toEqual([1, 4]);
  });
});

describe("htmlToPlainText", () => {
  it.each([
    ["  <p>a &amp;lt; b</p><p>c</p>", "a &lt; b\n\nc"],
    ["  plain\n\n\n\ntext  ", "plain\n\n\n\ntext"],
    [
      '<div><SCRIPT type="x">alert("<p>")</script>one<br>two<BR />three<style>p{}</style></div><li>x &nbsp; &quot;y&#39; &gt;</li>',
      "one\ntwo\nthree\n\nx   \"y' >",
    ],
    ["<h2>T</h2> \t\n\n\n<blockquote>q</blockquote>", "T\n\nq"],
  ])("%j", (html, text) => {
    expect(htmlToPlainText(html)).toBe(text);
  });
});

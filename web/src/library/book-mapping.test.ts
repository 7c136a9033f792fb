import { describe, expect, it, vi } from "vitest";
import { toLibraryBook, type BookRow } from "./book-mapping";

const row = (patch: Partial<BookRow>): BookRow => ({
  id: "b",
  file_path: "/b.epub",
  title: "b",
  author: "",
  language: "",
  cover_data: null,
  format: "epub",
  media_path: null,
  source_url: null,
  total_chars: null,
  toc: null,
  created_at: 1,
  ai_summary: null,
  tags: "[]",
  topic_id: null,
  topic_source: "ai",
  first_opened_at: null,
  ...patch,
});

describe("a books row as a library book", () => {
  it.each([
    [null, []],
    ['["a"]', ["a"]],
    ['{"a":1}', undefined],
    ['"a"', undefined],
    ["[oops", undefined],
  ])("reads tags %j as %j", (tags, expected) => {
    expect(toLibraryBook(row({ tags })).tags).toEqual(expected);
  });

  it("reads a contents value that is not a list as no contents", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(toLibraryBook(row({ toc: '{"id":"1"}' })).toc).toBeUndefined();
    expect("toc" in toLibraryBook(row({ toc: "" }))).toBe(false);
  });

  it("counts anything but 'user' as the machine's topic", () => {
    expect(toLibraryBook(row({ topic_source: "USER" })).topicSource).toBe("ai");
    expect(toLibraryBook(row({ topic_source: "user" })).topicSource).toBe("user");
  });
});

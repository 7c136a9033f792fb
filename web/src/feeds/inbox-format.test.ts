// Local-time texts of the inbox; the times are built in local time, as the functions read them.
import { describe, expect, it } from "vitest";
import { groupItems, intervalChoice, lastFetchText, readingMinutes, rowTime } from "./inbox-format";

const at = (y: number, mo: number, d: number, h = 0, mi = 0) =>
  new Date(y, mo - 1, d, h, mi).getTime();
const NOW = at(2026, 3, 15, 9, 30);

describe("inbox day groups", () => {
  it("places entries by published time, by fetch time without one, newest first", () => {
    const items = [
      // Fetched last evening, published a week ago.
      { id: "old", publishedAt: at(2026, 3, 8, 12), fetchedAt: at(2026, 3, 14, 21) },
      { id: "undated", publishedAt: null, fetchedAt: at(2026, 3, 14, 23, 59) },
      { id: "midnight", publishedAt: at(2026, 3, 15, 0, 0), fetchedAt: NOW },
      { id: "morning", publishedAt: at(2026, 3, 15, 8), fetchedAt: NOW },
      { id: "twoDays", publishedAt: at(2026, 3, 13, 23, 59), fetchedAt: NOW },
    ];
    expect(groupItems(items, NOW).map((g) => [g.label, g.items.map((i) => i.id)])).toEqual([
      ["今天", ["morning", "midnight"]],
      ["昨天", ["undated"]],
      ["更早", ["twoDays", "old"]],
    ]);
    expect(groupItems([items[0]!], NOW).map((g) => g.label)).toEqual(["更早"]);
  });

  it("shows a clock for today and the day otherwise", () => {
    expect(rowTime(at(2026, 3, 15, 7, 5), NOW)).toBe("07:05");
    expect(rowTime(at(2026, 3, 14, 23, 59), NOW)).toBe("3月14日");
  });
});

describe("last fetch text", () => {
  it.each([
    [null, "尚未拉取"],
    [NOW - 59_000, "刚刚"],
    [NOW - 60_000, "1 分钟前"],
    [NOW - 59 * 60_000, "59 分钟前"],
    [at(2026, 3, 15, 0, 10), "今天 00:10"],
    [at(2026, 3, 14, 20, 0), "昨天 20:00"],
    [at(2026, 1, 2, 8, 0), "1 月 2 日"],
    [at(2025, 12, 31, 8, 0), "2025 年 12 月 31 日"],
  ])("%s reads %s", (time, text) => {
    expect(lastFetchText(time, NOW)).toBe(text);
  });
});

describe("reading time", () => {
  it.each([
    ["<p>short</p>", 1],
    // 401 Han characters: just over one minute.
    [`<p>${"字".repeat(401)}</p>`, 2],
    // Words count on the visible text only, and Han characters split words.
    [`<p>${"word ".repeat(200)}</p><script>${"x ".repeat(999)}</script>`, 1],
    [`<p>${"it’s ".repeat(150)}</p><p>${"中".repeat(200)}</p>`, 2],
    [`<p>${"a中".repeat(201)}</p>`, 2],
  ])("%#", (html, minutes) => {
    expect(readingMinutes(html)).toBe(minutes);
  });
});

it("shows an interval outside the choices as one hour", () => {
  expect([15, 60, 360, 1440, 30, 0].map(intervalChoice)).toEqual([15, 60, 360, 1440, 60, 60]);
});

import { describe, expect, it } from "vitest";
import { isLowInfoTitle } from "./low-info-title";

describe("low-information titles", () => {
  it.each([
    "abc",
    "2024年3月",
    "  未命名文档 ",
    "Scan_0012",
    "IMG 3341",
    "Docker in depth",
    "12-34.5_6",
    "扫描件1",
  ])("%j says nothing about the book", (title) => expect(isLowInfoTitle(title)).toBe(true));
  it.each(["深入理解计算机系统", "The Pragmatic Programmer", "三体全集", "a dog's life"])(
    "%j is a real title",
    (title) => expect(isLowInfoTitle(title)).toBe(false),
  );
});

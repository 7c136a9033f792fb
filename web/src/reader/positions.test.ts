import { describe, expect, it } from "vitest";
import {
  formatPagePosition,
  formatParaPosition,
  parsePosition,
  type ReaderPosition,
} from "./positions";

describe("reading positions", () => {
  it.each<[string | null, ReaderPosition]>([
    ["page:12", { type: "page", page: 12 }],
    ["page:12a", { type: "page", page: 12 }],
    ["page: +7", { type: "page", page: 7 }],
    ["page:abc", { type: "unknown" }],
    ["page:", { type: "unknown" }],
    ["para:0", { type: "para", para: 0 }],
    ["para:", { type: "unknown" }],
    ["para:-", { type: "unknown" }],
    ["epubcfi(/6/4!/4/2/1:0)", { type: "cfi", cfi: "epubcfi(/6/4!/4/2/1:0)" }],
    ["epubcfi/6/4", { type: "unknown" }],
    [" page:3", { type: "unknown" }],
    ["", { type: "unknown" }],
    [null, { type: "unknown" }],
  ])("%j parses as %j", (text, expected) => {
    expect(parsePosition(text)).toEqual(expected);
  });

  it("formats what it parses back", () => {
    expect(parsePosition(formatPagePosition(19))).toEqual({ type: "page", page: 19 });
    expect(parsePosition(formatParaPosition(0))).toEqual({ type: "para", para: 0 });
  });
});

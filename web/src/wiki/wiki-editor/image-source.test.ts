import { describe, expect, it } from "vitest";
import { resolveImageSource } from "./image-source";

describe("where an image of a page comes from", () => {
  it.each([
    ["../img/a.png", "sources/x.md", { kind: "local", path: "img/a.png" }],
    ["../../a.png", "sources/x.md", { kind: "invalid" }],
    ["./pics//b.png", "concepts/sub/y.md", { kind: "local", path: "concepts/sub/pics/b.png" }],
    ["/assets/c.png", "concepts/sub/y.md", { kind: "local", path: "assets/c.png" }],
    [
      "  https://example.com/a.png ",
      "x/y.md",
      { kind: "external", url: "https://example.com/a.png" },
    ],
    [
      "data:image/png;base64,AA==",
      "x/y.md",
      { kind: "external", url: "data:image/png;base64,AA==" },
    ],
    ["//cdn.example.com/a.png", "x/y.md", { kind: "external", url: "//cdn.example.com/a.png" }],
    ["   ", "x/y.md", { kind: "invalid" }],
    ["..", "x/y.md", { kind: "invalid" }],
    ["/", "x/y.md", { kind: "invalid" }],
  ])("%j on %s", (src, page, expected) => {
    expect(resolveImageSource(src, page)).toEqual(expected);
  });
});

// Image names and the remote images of an article's HTML.
import { describe, expect, it } from "vitest";
import { articleImageFileName, hasRemoteImages, listRemoteImageSources } from "./article-images";

describe("image names and remote sources", () => {
  it("names an address by its UTF-16 units and keeps its image extension", () => {
    expect(articleImageFileName("abc")).toBe("1a47e90b0b885c8b");
    expect(articleImageFileName("https://图.example/猫😀.PNG?x=1")).toBe("b3fda28bad4dd357.png");
    expect(articleImageFileName("https://x.example/a/b.JPEG?x=1#f")).toMatch(
      /^[0-9a-f]{16}\.jpeg$/,
    );
    expect(articleImageFileName("https://x.example/img?f=a.png")).toMatch(/^[0-9a-f]{16}$/);
  });

  it("lists remote img sources once each, in document order", () => {
    const html = `<img src="https://b/1"><img src=" HTTP://a/2 "><img src="https://b/1"><img src="asset://localhost/x"><img>`;
    expect(listRemoteImageSources(html)).toEqual(["https://b/1", "HTTP://a/2"]);
    expect(hasRemoteImages(html)).toBe(true);
    expect(hasRemoteImages(`<img src="asset://localhost/x">`)).toBe(false);
    expect(hasRemoteImages(`<p>https://b/1</p>`)).toBe(false);
  });
});

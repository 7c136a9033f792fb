import { describe, expect, it } from "vitest";
import { declaredPageSize, fitFixedPage, fitPage } from "./epub-fixed-layout";

const pageWith = (viewport: string | null) => {
  const doc = document.implementation.createHTMLDocument("page");
  if (viewport !== null) {
    const meta = doc.createElement("meta");
    meta.name = "viewport";
    meta.content = viewport;
    doc.head.append(meta);
  }
  return doc;
};

describe("fixed-layout pages", () => {
  it.each<[string | null, { width: number; height: number } | null]>([
    ["width=600, height=800", { width: 600, height: 800 }],
    ["width = 1200 ,height= 1600.5", { width: 1200, height: 1600.5 }],
    ["height=800;width=600", { width: 600, height: 800 }],
    ["initial-scale=1, width=600", null],
    ["width=device-width, height=800", null],
    [null, null],
  ])("the viewport %j declares %j", (viewport, size) => {
    expect(declaredPageSize(pageWith(viewport))).toEqual(size);
  });

  it.each([
    // A tall page in a wide area fills its height, centred across.
    [
      { width: 600, height: 800 },
      { width: 1000, height: 400 },
      { scale: 0.5, x: 350, y: 0 },
    ],
    // A wide page in a tall area fills its width, centred down.
    [
      { width: 1000, height: 500 },
      { width: 500, height: 800 },
      { scale: 0.5, x: 0, y: 275 },
    ],
    // A small page is scaled up.
    [
      { width: 300, height: 400 },
      { width: 600, height: 800 },
      { scale: 2, x: 0, y: 0 },
    ],
  ])("a page of %j fits an area of %j", (page, area, fit) => {
    expect(fitPage(page, area)).toEqual(fit);
  });

  it("scales the page's body, replacing the margin epub.js gives a left-hand page", () => {
    const doc = pageWith("width=600, height=800");
    doc.body.style.marginLeft = "230px";
    doc.body.style.transform = "scale(0.9)";
    fitFixedPage(doc, { width: 1000, height: 400 });
    expect(doc.body.style.transform).toBe("translate(350px, 0px) scale(0.5)");
    expect(doc.body.style.marginLeft).toBe("0px");
    expect([doc.body.style.width, doc.body.style.height]).toEqual(["600px", "800px"]);
  });
});

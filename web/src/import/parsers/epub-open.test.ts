// @vitest-environment jsdom
// What an opened book holds outside itself: the blob addresses of its files, which live as
// long as the page unless they are revoked.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeEpub } from "../../../test/import-fixtures";
import { openEpub, pictureAddress, spineItems, type SpineItem } from "./epub-open";

const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const book = () =>
  makeEpub({
    title: "T",
    chapters: [
      {
        file: "ch1.xhtml",
        body: '<link rel="stylesheet" href="style.css"/><p><img src="inline.png"/>Text</p>',
      },
      { file: "page.png", body: PNG, type: "image/png" },
    ],
    files: [
      { file: "inline.png", body: PNG, type: "image/png" },
      { file: "style.css", body: 'p { background: url("inline.png"); }', type: "text/css" },
    ],
    nav: [],
  });

describe("a destroyed book", () => {
  let made: string[];
  let revoked: string[];
  beforeEach(() => {
    made = [];
    revoked = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation(() => {
      made.push(`blob:book/${made.length}`);
      return made.at(-1)!;
    });
    vi.spyOn(URL, "revokeObjectURL").mockImplementation((url) => void revoked.push(url));
  });
  afterEach(() => vi.restoreAllMocks());
  // epub.js itself revokes the files' paths, which name nothing.
  const revokedAddresses = () => revoked.filter((url) => url.startsWith("blob:")).sort();

  // Pictures and style sheets each get an address as the book opens; the style sheet is
  // written again with the pictures' addresses, as a file of its own.
  it("revokes every address made for its files while it was open", async () => {
    const opened = await openEpub(await book());
    await opened.opened;
    const [, picture] = spineItems(opened);
    await pictureAddress(opened, picture!);
    expect(made.length).toBeGreaterThanOrEqual(3);
    expect(revokedAddresses()).toEqual([]);
    opened.destroy();
    expect(revokedAddresses()).toEqual([...made].sort());
  });

  it("revokes an address that was still being made when it was destroyed", async () => {
    const opened = await openEpub(await book());
    await opened.opened;
    const before = made.length;
    // A file no address was made for yet.
    const late = pictureAddress(opened, { url: "/OEBPS/ch1.xhtml" } as SpineItem);
    opened.destroy();
    const address = await late;
    expect(made.length).toBe(before + 1);
    expect(revoked).toContain(address);
    expect(revokedAddresses()).toEqual([...made].sort());
  });
});

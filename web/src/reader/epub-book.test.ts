// @vitest-environment jsdom
// Books the reader refuses (encrypted text), and what it does to a section before showing it.
import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { guardSection, isEncryptedBook, SECTION_POLICY } from "./epub-book";

const encryption = (...algorithms: string[]) =>
  `<?xml version="1.0"?><encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container">${algorithms
    .map(
      (a, i) =>
        `<EncryptedData xmlns="http://www.w3.org/2001/04/xmlenc#"><EncryptionMethod Algorithm="${a}"/><CipherData><CipherReference URI="f${i}"/></CipherData></EncryptedData>`,
    )
    .join("")}</encryption>`;

describe("isEncryptedBook", () => {
  it.each<[string, Record<string, string>, boolean]>([
    ["a plain book", {}, false],
    [
      "obfuscated fonts only",
      {
        "META-INF/encryption.xml": encryption(
          "http://www.idpf.org/2008/embedding",
          "http://ns.adobe.com/pdf/enc#RC",
        ),
      },
      false,
    ],
    [
      "encrypted chapters",
      {
        "META-INF/encryption.xml": encryption(
          "http://www.idpf.org/2008/embedding",
          "http://www.w3.org/2001/04/xmlenc#aes128-cbc",
        ),
      },
      true,
    ],
    ["a rights file", { "META-INF/rights.xml": "<rights/>" }, true],
  ])("%s: %s", async (_name, files, encrypted) => {
    const zip = new JSZip();
    zip.file("mimetype", "application/epub+zip");
    for (const [name, text] of Object.entries(files)) zip.file(name, text);
    expect(await isEncryptedBook(zip)).toBe(encrypted);
  });
});

describe("guardSection", () => {
  it("blocks the section's scripts and keeps its elements where they were", () => {
    const doc = new DOMParser().parseFromString(
      `<html xmlns="http://www.w3.org/1999/xhtml"><head><meta http-equiv="Refresh" content="0; url=x.xhtml"/><script>alert(1)</script></head>` +
        `<body><p>one</p><script src="a.js"></script><p onclick="x()">two</p><svg xmlns="http://www.w3.org/2000/svg"><script>y()</script></svg></body></html>`,
      "application/xhtml+xml",
    );
    const bodyShape = () => [...doc.body.children].map((e) => e.localName);
    const before = bodyShape();
    guardSection(doc);
    expect(bodyShape()).toEqual(before);
    const head = doc.getElementsByTagName("head")[0];
    expect(head.firstElementChild?.getAttribute("http-equiv")).toBe("Content-Security-Policy");
    expect(head.firstElementChild?.getAttribute("content")).toBe(SECTION_POLICY);
    expect(
      [...doc.getElementsByTagNameNS("*", "script")].map((s) => s.getAttribute("type")),
    ).toEqual(Array(3).fill("application/x-inert-script"));
    expect(doc.querySelector('meta[content^="0;"]')?.hasAttribute("http-equiv")).toBe(false);
  });

  it("gives a section without a head one, holding the policy", () => {
    const doc = new DOMParser().parseFromString(
      `<html xmlns="http://www.w3.org/1999/xhtml"><body><p>text</p></body></html>`,
      "application/xhtml+xml",
    );
    guardSection(doc);
    expect(doc.documentElement.firstElementChild?.localName).toBe("head");
    expect(doc.querySelector("head > meta")?.getAttribute("content")).toBe(SECTION_POLICY);
  });
});

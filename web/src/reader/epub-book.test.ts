// @vitest-environment jsdom
// Books the reader refuses (encrypted text), and what it does to a section before showing it.
import JSZip from "jszip";
import { describe, expect, it, vi } from "vitest";
import { makeEpub } from "../../test/import-fixtures";
import {
  openReadableBook,
  UNREADABLE_SECTION_MESSAGE,
  inertSectionHtml,
  isEncryptedBook,
  isScriptUrl,
  repairUnparsedSection,
  SECTION_POLICY,
} from "./epub-book";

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

// What the frame gets for a chapter: epub.js's XML text of it, made inert, then read by the
// frame's HTML parser.
function shownAs(xhtml: string): Document {
  const doc = new DOMParser().parseFromString(xhtml, "application/xhtml+xml");
  const output = new XMLSerializer().serializeToString(doc.documentElement);
  return new DOMParser().parseFromString(inertSectionHtml(output), "text/html");
}

const chapter = (head: string, body: string, before = "") =>
  `<html xmlns="http://www.w3.org/1999/xhtml" xmlns:x="urn:x">${before}<head>${head}</head><body>${body}</body></html>`;

describe("inertSectionHtml", () => {
  it.each<[string, string]>([
    ["a plain chapter", chapter("<title>t</title>", "<p>text</p>")],
    [
      "a namespaced empty head before the real one",
      chapter("<title>t</title>", "<p>text</p>", "<x:head/>"),
    ],
    [
      "a namespaced head holding a script",
      chapter("", "<p>text</p>", "<x:head><script>x()</script></x:head>"),
    ],
    [
      "no head at all",
      `<html xmlns="http://www.w3.org/1999/xhtml"><body><p>text</p></body></html>`,
    ],
    ["text before the head", chapter("", "<p>text</p>", "stray")],
  ])("%s: the policy is the first element of the head the frame has", (_name, xhtml) => {
    const doc = shownAs(xhtml);
    const first = doc.head.firstElementChild;
    expect(first?.getAttribute("http-equiv")).toBe("Content-Security-Policy");
    expect(first?.getAttribute("content")).toBe(SECTION_POLICY);
    expect(doc.body.textContent).toContain("text");
  });

  it("leaves nothing that could run, load a page or navigate, and keeps every element", () => {
    const xhtml = chapter(
      `<META HTTP-EQUIV="REFRESH" content="0; url=/index.html"/><meta http-equiv=" Refresh " content="1"/><script src="a.js"/>`,
      `<p onclick="x()">one</p>` +
        `<iframe srcdoc="&lt;script src=x.js&gt;&lt;/script&gt;"/><iframe src="blob:x"/>` +
        `<object data="a.html" type="text/html"/><embed src="a.swf"/>` +
        `<form action="https://evil.example/"><input name="q"/><button formaction="https://evil.example/b">go</button></form>` +
        `<a href="javascript:alert(1)">j</a><a href=" java&#x09;script:alert(2)">k</a><a href="ch2.xhtml#s">ok</a>` +
        `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" onload="y()"><script xlink:href="b.js"/><a xlink:href="javascript:z()"><text>t</text></a></svg>`,
    );
    const before = new DOMParser().parseFromString(
      new XMLSerializer().serializeToString(
        new DOMParser().parseFromString(xhtml, "application/xhtml+xml").documentElement,
      ),
      "text/html",
    );
    const shape = (d: Document) => [...d.body.querySelectorAll("*")].map((e) => e.localName);
    const doc = shownAs(xhtml);
    expect(shape(doc)).toEqual(shape(before));
    const all = [...doc.querySelectorAll("*")];
    expect(all.flatMap((e) => e.getAttributeNames().filter((n) => n.startsWith("on")))).toEqual([]);
    expect([...doc.querySelectorAll("script")].map((s) => s.getAttribute("type"))).toEqual(
      Array(2).fill("application/x-inert-script"),
    );
    expect(all.filter((e) => e.matches("script[src], script[href]"))).toEqual([]);
    expect(all.some((e) => e.hasAttribute("xlink:href") && e.localName === "script")).toBe(false);
    expect(doc.querySelectorAll("[srcdoc], iframe[src], object[data], embed[src]").length).toBe(0);
    expect(doc.querySelector("form")?.hasAttribute("action")).toBe(false);
    expect(doc.querySelector("[formaction]")).toBeNull();
    expect(
      [...doc.querySelectorAll("meta")].map((m) => m.getAttribute("http-equiv")?.toLowerCase()),
    ).toEqual(["content-security-policy", undefined, undefined]);
    expect(
      [...doc.querySelectorAll("a")].map(
        (a) => a.getAttribute("href") ?? a.getAttribute("xlink:href"),
      ),
    ).toEqual([null, null, "ch2.xhtml#s", null]);
  });
});

describe("isScriptUrl", () => {
  it.each<[string, boolean]>([
    ["javascript:x()", true],
    ["  JavaScript:x()", true],
    ["\u0001javascript:x()", true],
    ["java\nscr\tipt:x()", true],
    ["vbscript:x", true],
    ["ch2.xhtml#javascript:x", false],
    ["https://example.com/javascript:x", false],
    ["", false],
  ])("%j: %s", (value, expected) => {
    expect(isScriptUrl(value)).toBe(expected);
  });
});

describe("repairUnparsedSection", () => {
  it("shows a chapter that is not well-formed through the HTML parser and the sanitiser", async () => {
    const text =
      `<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Broken</title></head>` +
      `<body><p>before & after<br></p><p onclick="x()">second <b>bold</p><script>y()</script></body></html>`;
    const doc = new DOMParser().parseFromString(text, "application/xhtml+xml");
    expect(doc.getElementsByTagNameNS("*", "parsererror").length).toBeGreaterThan(0);
    const section: { url: string; document?: Document; contents?: Element } = {
      url: "/OEBPS/ch1.xhtml",
    };
    const asked: string[] = [];
    await repairUnparsedSection(doc, section, async (url) => {
      asked.push(url);
      return text;
    });
    expect(asked).toEqual(["/OEBPS/ch1.xhtml"]);
    expect(section.contents).toBe(doc.documentElement);
    expect(doc.getElementsByTagNameNS("*", "parsererror").length).toBe(0);
    const shown = new DOMParser().parseFromString(
      inertSectionHtml(new XMLSerializer().serializeToString(doc.documentElement)),
      "text/html",
    );
    expect(shown.title).toBe("Broken");
    expect([...shown.body.querySelectorAll("p")].map((p) => p.textContent)).toEqual([
      "before & after",
      "second bold",
    ]);
    expect(shown.querySelector("script, [onclick]")).toBeNull();
  });

  it("leaves a well-formed chapter alone", async () => {
    const doc = new DOMParser().parseFromString(
      chapter("", "<p>fine</p>"),
      "application/xhtml+xml",
    );
    const root = doc.documentElement;
    await repairUnparsedSection(doc, { url: "x" }, () => Promise.reject(new Error("not read")));
    expect(doc.documentElement).toBe(root);
  });
});

describe("openReadableBook", () => {
  // Every section answers with a page: its own text, a picture held whole, or why it cannot
  // be shown (a section that failed to load would leave the rendition waiting for ever).
  it("gives a page for a section that is text, a picture or missing", async () => {
    const created = vi.spyOn(URL, "createObjectURL").mockImplementation(() => "blob:picture");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47]);
    try {
      const book = await openReadableBook(
        await makeEpub({
          title: "T",
          chapters: [
            { file: "ch1.xhtml", body: "<p>Text</p>" },
            { file: "p1.png", body: PNG, type: "image/png" },
            { file: "ch2.xhtml", body: null },
            { file: "p2.svg", body: null, type: "image/svg+xml" },
          ],
          nav: [],
        }),
      );
      const shown: string[] = [];
      for (let i = 0; i < 4; i++) {
        const root = (await book.spine.get(i).load(book.load.bind(book))) as unknown as Element;
        const body = root.querySelector("body");
        shown.push(body?.querySelector("img")?.getAttribute("src") ?? body?.textContent ?? "");
      }
      expect(shown).toEqual([
        "Text",
        "blob:picture",
        UNREADABLE_SECTION_MESSAGE + "ch2.xhtml",
        UNREADABLE_SECTION_MESSAGE + "p2.svg",
      ]);
      expect(warn).toHaveBeenCalledWith(
        "[epub] 章节无法读取，以说明页代替:",
        "ch2.xhtml",
        expect.anything(),
      );
      book.destroy();
    } finally {
      created.mockRestore();
      warn.mockRestore();
    }
  });
});

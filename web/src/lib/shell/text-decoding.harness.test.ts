// Text of unknown encoding decoded through the real detector: translators' paragraphs in the
// encodings their readers' files come in, made with iconv, read back exactly.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { insideShell } from "../../../test/inside-shell";
import {
  contentTypeCharset,
  decodeText,
  htmlDeclaredEncoding,
  xmlDeclaredEncoding,
} from "./text-decoding";

const FIXTURES = path.resolve(import.meta.dirname, "../../../../tests/fixtures/encodings");

function paragraph(name: string): string {
  return readFileSync(path.join(FIXTURES, `${name}.txt`), "utf8");
}

function iconv(text: string, encoding: string): Uint8Array {
  return new Uint8Array(execFileSync("iconv", ["-f", "UTF-8", "-t", encoding], { input: text }));
}

const concat = (...parts: Uint8Array[]) => new Uint8Array(Buffer.concat(parts));

insideShell();

describe("decodeText", () => {
  it.each([
    ["zh-hans", "GB18030"],
    ["zh-hans", "GBK"],
    ["zh-hans", "UTF-16LE"],
    ["zh-hant", "BIG5"],
    ["zh-hant", "UTF-32BE"],
    ["ja", "SHIFT_JIS"],
    ["ja", "EUC-JP"],
    ["ja", "ISO-2022-JP"],
    ["ko", "EUC-KR"],
    ["ko", "UTF-16BE"],
    ["fr", "CP1252"],
    ["de", "ISO-8859-1"],
    ["es", "CP1252"],
    ["pl", "CP1250"],
    ["cs", "ISO-8859-2"],
    ["ru", "CP1251"],
    ["ru", "KOI8-R"],
    ["ru", "ISO-8859-5"],
    ["uk", "KOI8-U"],
    ["el", "CP1253"],
    ["el", "ISO-8859-7"],
    ["tr", "CP1254"],
    ["he", "CP1255"],
    ["ar", "CP1256"],
    ["th", "TIS-620"],
    ["th", "UTF-32LE"],
  ])("reads %s in %s", async (name, encoding) => {
    const text = paragraph(name);
    expect(await decodeText(iconv(text, encoding))).toBe(text);
  });

  it("reads each byte-order mark, and drops it", async () => {
    const text = paragraph("ja");
    const cases = [
      concat(new Uint8Array([0xef, 0xbb, 0xbf]), iconv(text, "UTF-8")),
      iconv(text, "UTF-16"), // iconv writes little-endian with the mark
      concat(new Uint8Array([0xfe, 0xff]), iconv(text, "UTF-16BE")),
      iconv(text, "UTF-32"),
      concat(new Uint8Array([0, 0, 0xfe, 0xff]), iconv(text, "UTF-32BE")),
    ];
    for (const bytes of cases) expect(await decodeText(bytes)).toBe(text);
  });

  it("follows a usable declaration, skips one it cannot decode, and gives the mark priority", async () => {
    const text = paragraph("zh-hant");
    const big5 = iconv(text, "BIG5");
    expect(await decodeText(big5, [null, "no-such-charset", "big5"])).toBe(text);
    // Declared wrongly, read as declared: a declaration is the sender's word.
    expect(await decodeText(big5, ["gbk"])).not.toBe(text);
    const marked = concat(new Uint8Array([0xef, 0xbb, 0xbf]), iconv(text, "UTF-8"));
    expect(await decodeText(marked, ["big5"])).toBe(text);
  });

  it("finds the text after a long ASCII opening", async () => {
    const text =
      "The Project's licence, which applies to all of it.\n".repeat(2000) + paragraph("ko");
    expect(await decodeText(iconv(text, "EUC-KR"))).toBe(text);
  });
});

describe("declarations", () => {
  const ascii = (s: string) => new TextEncoder().encode(s);

  it.each([
    ['<?xml version="1.0" encoding="GBK"?><rss/>', "GBK"],
    ["  <?xml version='1.0' encoding='iso-8859-1' standalone='yes'?>", "iso-8859-1"],
    ['<?xml version="1.0"?><rss encoding="gbk"/>', null],
    ['<rss><?xml version="1.0" encoding="gbk"?></rss>', null],
    // Readable as ASCII, so not UTF-16 whatever it says.
    ['<?xml version="1.0" encoding="UTF-16"?><opml/>', null],
  ])("reads the XML declaration of %j", (text, label) => {
    expect(xmlDeclaredEncoding(ascii(text))).toBe(label);
  });

  it.each([
    ['<html><head><meta charset="gb2312"><title>x</title>', "gb2312"],
    ["<head><META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=Shift_JIS'>", "Shift_JIS"],
    ['<head><meta name="viewport" content="width=device-width"><meta charset=euc-kr>', "euc-kr"],
    ['<head><meta charset="utf-16">', null],
    [`<head>${" ".repeat(1100)}<meta charset="big5">`, null],
  ])("reads the HTML declaration of %j", (text, label) => {
    expect(htmlDeclaredEncoding(ascii(text))).toBe(label);
  });

  it.each([
    ["text/xml; charset=GB2312", "GB2312"],
    ['application/rss+xml;charset="utf-8"', "utf-8"],
    ["text/html", null],
    [null, null],
  ])("reads the charset of %j", (type, label) => {
    expect(contentTypeCharset(type)).toBe(label);
  });
});

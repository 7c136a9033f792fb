import { describe, expect, it } from "vitest";
import { articleLinkTarget, isHotlinkProtectedImage, textToArticleHtml } from "./article-html";
import { splitParagraphs } from "./PdfTextView";

describe("textToArticleHtml", () => {
  const long = "这是一行足足有三十个字符长的正文内容，用来测试段落合并规则是否";
  it.each([
    [
      "a numbered line heads, a short line joins the long one",
      `1. 标题\n${long}\n短一点`,
      `<h3>1. 标题</h3><p>${long}短一点</p>`,
    ],
    [
      "a line after a colon joins whatever its length",
      `${long}：\n${long}`,
      `<p>${long}：${long}</p>`,
    ],
    ["two long lines are two paragraphs", `${long}\n\n\n${long}`, `<p>${long}</p><p>${long}</p>`],
    [
      "headings with bars close the paragraph",
      `${long}\n12 ｜ 第二节\n3|x`,
      `<p>${long}</p><h3>12 ｜ 第二节</h3><h3>3|x</h3>`,
    ],
    ["entity-like text shows as typed", "a &lt; b & c > d", "<p>a &amp;lt; b &amp; c &gt; d</p>"],
    ["blank text gives nothing", " \n\n ", ""],
  ])("%s", (_, text, html) => {
    expect(textToArticleHtml(text)).toBe(html);
  });
});

describe("article links and images", () => {
  it.each([
    ["/a/b", "https://site.example/post/1", "https://site.example/a/b"],
    ["other", "https://site.example/post/1", "https://site.example/post/other"],
    ["mailto:x@y.example", undefined, "mailto:x@y.example"],
    ["javascript:alert(1)", "https://site.example/", null],
    ["JavaScript:alert(1)", undefined, null],
    ["file:///etc/passwd", "https://site.example/", null],
    ["asset://localhost/x", undefined, null],
    ["/relative", undefined, null],
  ])("link %s against %s opens %s", (href, base, target) => {
    expect(articleLinkTarget(href, base)).toBe(target);
  });

  it.each([
    ["https://mmbiz.qpic.cn/a.png", true],
    ["https://MMBIZ.qlogo.cn/b", true],
    ["https://pic1.zhimg.com/x.jpg", true],
    ["https://zhimg.com/x.jpg", false],
    ["https://evil.example/?x=mmbiz.qpic.cn", false],
    ["https://mmbiz.qpic.cn.evil.example/a.png", false],
    ["https://evilzhimg.com/x.jpg", false],
    ["data:image/png;base64,AA", false],
  ])("image %s is fetched natively: %s", (src, fetched) => {
    expect(isHotlinkProtectedImage(src)).toBe(fetched);
  });
});

describe("splitParagraphs", () => {
  it("splits at blank lines, keeps single breaks and drops empty pieces", () => {
    expect(splitParagraphs("  one\ntwo \n\n\n\nthree\r\n\r\n \n\n")).toEqual(["one\ntwo", "three"]);
  });
});

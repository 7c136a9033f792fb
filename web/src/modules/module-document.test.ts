import { describe, expect, test } from "vitest";
import { buildModuleDocument } from "./module-document";
import { checkModuleHtml, INLINE_HANDLER, OUTSIDE_SCRIPT } from "./module-html";
import type { FramePayload } from "./protocol";

describe("checkModuleHtml", () => {
  test.each([
    ['<button onclick="go()">x</button>', INLINE_HANDLER],
    ["<div ONMOUSEOVER=x>x</div>", INLINE_HANDLER],
    ['<a href="  JavaScript:alert(1)">x</a>', INLINE_HANDLER],
    ['<script src="https://example.invalid/x.js"></script>', OUTSIDE_SCRIPT],
    ['<script type="module">import x from "y";</script>', OUTSIDE_SCRIPT],
    ["中".repeat(174_763), "模块 HTML 最多 512 KB"],
  ])("%s is refused", (html, message) => {
    expect(() => checkModuleHtml(html)).toThrow(message);
  });

  test("self-contained HTML with plain scripts and JSON data passes", () => {
    const html =
      '<script>1</script><script type="text/javascript">2</script><script type="application/json">{}</script><a href="#x">x</a>';
    expect(checkModuleHtml(html).querySelectorAll("script")).toHaveLength(3);
  });
});

const frameDocument = (text: string) => new DOMParser().parseFromString(text, "text/html");

describe("buildModuleDocument", () => {
  test("the frame document holds only our scripts; the module's markup and scripts travel as data", () => {
    const html = `<html lang="zh"><head><meta http-equiv="refresh" content="0;url=https://example.invalid/"><base href="https://example.invalid/">
      <link rel="stylesheet" href="https://example.invalid/x.css"><style>p{color:red}</style></head>
      <body class="b"><p>一</p><script>var a = "</script>";</script><iframe src="https://example.invalid/"></iframe>
      <script type="application/json" id="data">{"n":1}</script><object></object><script>var b = 2;</script></body></html>`;
    const doc = frameDocument(buildModuleDocument(html, "tok", { count: 3 }, null, { t: "文" }));
    expect(doc.documentElement.getAttribute("lang")).toBe("zh");
    expect([...doc.head.children].map((e) => e.tagName)).toEqual(["META", "STYLE", "SCRIPT"]);
    expect(doc.body.children).toHaveLength(0);
    const boot = doc.querySelector("script")!;
    expect(boot.src).toMatch(/\/assets\/interactiveModuleBridge.*\.js$/);
    expect(boot.dataset.token).toBe("tok");
    expect(JSON.parse(boot.dataset.state!)).toEqual({ count: 3 });
    expect(JSON.parse(boot.dataset.texts!)).toEqual({ t: "文" });
    const payload = JSON.parse(boot.dataset.document!) as FramePayload;
    expect(payload.sources).toEqual(['var a = "', "var b = 2;"]);
    expect(payload.css).toBe("");
    const markup = payload.chunks.join("");
    expect(payload.chunks).toHaveLength(3);
    expect(markup).toContain("<style>p{color:red}</style>");
    expect(markup).toContain('<body class="b">');
    expect(markup).toContain('<script type="application/json" id="data">{"n":1}</script>');
    expect(markup).not.toMatch(/<meta|<base|<link|<iframe|<object|example\.invalid/);
  });

  test("a React module gets the runtime, its root and its compiled code", () => {
    const doc = frameDocument(
      buildModuleDocument("", "tok", {}, { code: "run()", css: ".x{}" }, {}),
    );
    const scripts = [...doc.querySelectorAll("script")].map((s) => new URL(s.src).pathname);
    expect(scripts[0]).toBe("/module-runtime/react.js");
    const payload = JSON.parse(
      doc.querySelectorAll("script")[1]!.dataset.document!,
    ) as FramePayload;
    expect(payload.sources).toEqual(["run()"]);
    expect(payload.css).toBe(".x{}");
    expect(payload.chunks.join("")).toContain('<div id="reading-module-root"></div>');
  });

  test("a refused document is not built", () => {
    expect(() => buildModuleDocument("<b onclick=x>", "tok", {}, null, {})).toThrow(INLINE_HANDLER);
  });
});

// The HTML form of the custom nodes, as copy, paste and drop between editors use it.
import { DOMParser, DOMSerializer, Node as ProseMirrorNode } from "@tiptap/pm/model";
import { describe, expect, test } from "vitest";
import type { DocNode } from "./document";
import { parsePageMarkdown } from "./markdown-parse";
import { editorSchema } from "./schema";

const toHtml = (doc: DocNode) => {
  const schema = editorSchema();
  const fragment = DOMSerializer.fromSchema(schema).serializeFragment(
    ProseMirrorNode.fromJSON(schema, doc).content,
  );
  const holder = document.createElement("div");
  holder.appendChild(fragment);
  return holder.innerHTML;
};

const fromHtml = (html: string) => {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  return DOMParser.fromSchema(editorSchema()).parse(holder).toJSON() as DocNode;
};

const normalised = (doc: DocNode) =>
  ProseMirrorNode.fromJSON(editorSchema(), doc).toJSON() as DocNode;

const page = [
  'Cite [[sources/书#^ab12cd|书]] and $x^2$ and <kbd>K</kbd> \\* [a](b.md) ![i](c.png "t")',
  "",
  ":::grid{cols=2}",
  ":::card",
  "inside",
  ":::",
  ":::",
  "",
  "$$",
  "\\sum",
  "$$",
  "",
  "<div>",
  "  <b>raw</b>",
  "</div>",
  "",
  "- [x] task",
].join("\n");

describe("HTML forms", () => {
  test("the custom nodes survive a copy and a paste", () => {
    const doc = parsePageMarkdown(page);
    const expected = normalised(doc) as DocNode & { content: DocNode[] };
    // What never goes into HTML: the container's source.
    expected.content[1]!.attrs!.raw = null;
    expected.content[1]!.content![0]!.attrs!.raw = null;
    expect(fromHtml(toHtml(doc))).toEqual(expected);
  });

  test("raw pieces are text in HTML, never markup", () => {
    const html = toHtml(
      parsePageMarkdown(
        '<img src=x onerror="alert(1)">\n\ntext <script>alert(2)</script> [[<b>x</b>]]',
      ),
    );
    const holder = document.createElement("div");
    holder.innerHTML = html;
    expect(holder.querySelectorAll("img, script, b")).toHaveLength(0);
    expect(holder.querySelector("[data-wiki-raw-block]")!.textContent).toBe(
      '<img src=x onerror="alert(1)">',
    );
    expect(holder.querySelector("[data-wiki-raw-inline]")!.textContent).toBe("<script>");
  });

  test("a block id is shown but never read back", () => {
    const html = toHtml(parsePageMarkdown("para ^ab12cd"));
    expect(html).toBe('<p data-block-id="ab12cd">para</p>');
    expect(fromHtml(html).content![0]!.attrs!.blockId).toBeNull();
  });

  test("pasted pieces without data-raw take their text", () => {
    const doc = fromHtml(
      '<p><span data-wiki-link="" target="x">[[x]]</span><span data-wiki-math-inline="">$y$</span></p>',
    );
    expect(doc.content![0]!.content!.map((n) => n.attrs!.raw)).toEqual(["[[x]]", "$y$"]);
  });

  test("any img with a source is an image, a data: address too", () => {
    const doc = fromHtml('<p><img src="data:image/png;base64,AA==" alt="2024"></p>');
    expect(doc.content![0]!.content![0]).toEqual({
      type: "image",
      attrs: { src: "data:image/png;base64,AA==", alt: "2024", title: null },
    });
  });

  test("a module is read back only when its attributes pass the checks", () => {
    const module = {
      type: "interactiveModule",
      attrs: { title: "计数器", html: "<p>x</p>", state: { count: 2 } },
    };
    const html = toHtml({ type: "doc", content: [module] });
    expect(html).toContain(">计数器</div>");
    expect(fromHtml(html).content![0]).toEqual(
      normalised({ type: "doc", content: [module] }).content![0],
    );
    const broken = html.replace("&quot;width&quot;:100", "&quot;width&quot;:5");
    expect(fromHtml(broken).content![0]!.type).toBe("paragraph");
  });
});

test("the schema is built once and shared", () => {
  expect(editorSchema()).toBe(editorSchema());
  expect(Object.keys(editorSchema().nodes)).toEqual(
    expect.arrayContaining([
      "wikiLink",
      "mathInline",
      "mathBlock",
      "wikiContainer",
      "wikiRawBlock",
      "wikiRawInline",
      "interactiveModule",
      "taskItem",
      "table",
    ]),
  );
});

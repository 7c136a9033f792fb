// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { hasMathDelimiters, renderArticleMath } from "./article-math";

function render(html: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = html;
  renderArticleMath(root);
  return root;
}

// Each drawn formula as [display or inline, its TeX source].
const drawn = (root: HTMLElement) =>
  [...root.querySelectorAll(".katex")].map((k) => [
    k.parentElement?.classList.contains("katex-display") ? "display" : "inline",
    k.querySelector('annotation[encoding="application/x-tex"]')?.textContent,
  ]);

describe("renderArticleMath", () => {
  it.each([
    [
      "<p>$$a^2$$ and $b$</p>",
      [
        ["display", "a^2"],
        ["inline", "b"],
      ],
    ],
    [
      "<p>\\[c\\] then \\(d\\)</p>",
      [
        ["display", "c"],
        ["inline", "d"],
      ],
    ],
    // $$ is taken before $, so a display formula is not two empty inline ones.
    ["<p>$$e$$</p>", [["display", "e"]]],
    ["<p>no formula, just a $ sign</p>", []],
  ])("%s", (html, expected) => {
    expect(drawn(render(html))).toEqual(expected);
  });

  it("leaves code, links and MathML alone and keeps a formula that does not parse as text", () => {
    const root = render(
      "<p>$\\unsupported$ and $x$</p><pre>$ make $y$</pre><code>\\(z\\)</code>" +
        '<a href="https://x.example/">$w$</a><math><mi>$v$</mi></math>',
    );
    expect(drawn(root)).toEqual([["inline", "x"]]);
    expect(root.querySelector("p")?.textContent).toContain("$\\unsupported$");
    expect(root.querySelector("pre")?.textContent).toBe("$ make $y$");
    expect(root.querySelector("a")?.textContent).toBe("$w$");
    expect(root.querySelector(":scope > math mi")?.textContent).toBe("$v$");
  });

  it("draws no link or script a formula asks for (trust is off)", () => {
    const root = render("<p>$\\href{javascript:alert(1)}{x}$ $\\htmlId{a}{y}$</p>");
    expect(root.querySelector("a, [id='a']")).toBeNull();
  });

  it.each([
    ["a $ b", true],
    ["\\(x\\)", true],
    ["\\[x\\]", true],
    ["(x) [y]", false],
  ])("hasMathDelimiters(%j) is %s", (text, expected) => {
    expect(hasMathDelimiters(text)).toBe(expected);
  });
});

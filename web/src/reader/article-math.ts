// Formulas written as TeX in an article's text ("$…$", "\(…\)", "\[…\]", "$$…$$"), drawn
// with KaTeX where they stand. MathML that came with the article is drawn by the web view.
import renderMathInElement from "katex/contrib/auto-render";
import "katex/dist/katex.min.css";

export function hasMathDelimiters(html: string): boolean {
  return html.includes("$") || html.includes("\\(") || html.includes("\\[");
}

// "$$" before "$", so a display formula is not read as two empty inline ones.
const DELIMITERS = [
  { left: "$$", right: "$$", display: true },
  { left: "\\[", right: "\\]", display: true },
  { left: "\\(", right: "\\)", display: false },
  { left: "$", right: "$", display: false },
];
// Code and links keep their dollars; MathML's own text is not TeX.
const IGNORED_TAGS = [
  "script",
  "noscript",
  "style",
  "textarea",
  "pre",
  "code",
  "option",
  "a",
  "math",
];

// A formula that does not parse stays as its text and the others are drawn all the same.
export function renderArticleMath(element: HTMLElement): void {
  try {
    renderMathInElement(element, {
      delimiters: DELIMITERS,
      ignoredTags: IGNORED_TAGS,
      errorCallback: () => {},
      trust: false,
    });
  } catch {
    // Drawing formulas never stops the article from showing.
  }
}

// The one HTML sanitiser: every article HTML passes it before it is shown, and most import
// routes before it is stored. Scripts, handlers and unknown schemes never survive it.
import DOMPurify, { type Config } from "dompurify";

const ALLOWED_TAGS = [
  "h1",
  "h2",
  "h3",
  "h4",
  "h5",
  "h6",
  "p",
  "br",
  "hr",
  "strong",
  "b",
  "em",
  "i",
  "u",
  "s",
  "del",
  "ins",
  "ul",
  "ol",
  "li",
  "blockquote",
  "pre",
  "code",
  "figure",
  "figcaption",
  "img",
  "a",
  "abbr",
  "cite",
  "time",
  "table",
  "thead",
  "tbody",
  "tr",
  "th",
  "td",
  "div",
  "span",
  "section",
  "article",
  "aside",
];
const ALLOWED_ATTR = [
  "href",
  "src",
  "alt",
  "title",
  "class",
  "id",
  "target",
  "rel",
  "width",
  "height",
  "loading",
  "referrerpolicy",
  "style",
];
const FORBID_TAGS = ["script", "style", "iframe", "form", "input", "button", "select", "textarea"];
// asset: is where the shell serves allowed local files (localised article images).
const ALLOWED_URI_REGEXP =
  /^(?:(?:https?|ftps?|mailto|tel|callto|sms|cid|xmpp|asset):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

const ALLOWED_CSS = new Set([
  "text-align",
  "text-indent",
  "font-weight",
  "font-style",
  "font-size",
  "line-height",
  "letter-spacing",
  "word-break",
  "white-space",
  "text-decoration",
  "text-decoration-line",
  "margin",
  "margin-top",
  "margin-right",
  "margin-bottom",
  "margin-left",
  "padding",
  "padding-top",
  "padding-right",
  "padding-bottom",
  "padding-left",
  "width",
  "height",
  "max-width",
  "min-width",
  "border",
  "border-top",
  "border-right",
  "border-bottom",
  "border-left",
  "border-width",
  "border-style",
  "border-radius",
  "vertical-align",
]);
const MAX_STYLE = 1000;
const UNSAFE_CSS_VALUE = /[()"'\\]|javascript/i;

// The HTML lists above, plus the MathML elements and attributes of DOMPurify's own MathML
// profile: formulas are markup that runs nothing, and dropping them took their text too.
// An annotation holds the formula's source for other programs; it is never shown.
const CONFIG: Config = {
  USE_PROFILES: { mathMl: true },
  ADD_TAGS: ALLOWED_TAGS,
  ADD_ATTR: ALLOWED_ATTR,
  FORBID_TAGS,
  ADD_FORBID_CONTENTS: ["annotation"],
  ALLOWED_URI_REGEXP,
};

// Keeps only plain declarations of the listed properties: no functions (url(), expression()),
// no quotes or escapes that could smuggle one in.
export function cleanStyle(style: string): string {
  const kept: string[] = [];
  for (const piece of style.split(";")) {
    const decl = piece.trim();
    if (!decl) continue;
    const colon = decl.indexOf(":");
    if (colon <= 0) continue;
    const property = decl.slice(0, colon).trim().toLowerCase();
    const value = decl.slice(colon + 1).trim();
    if (!value || !ALLOWED_CSS.has(property) || UNSAFE_CSS_VALUE.test(value)) continue;
    kept.push(`${property}: ${value}`);
  }
  const text = kept.join("; ");
  return text.length > MAX_STYLE ? "" : text;
}

let purifier: ReturnType<typeof DOMPurify> | null = null;

function instance(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const p = DOMPurify(window);
  p.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "IMG") node.setAttribute("referrerpolicy", "no-referrer");
  });
  p.addHook("uponSanitizeAttribute", (_node, data) => {
    if (data.attrName !== "style") return;
    const cleaned = cleanStyle(data.attrValue);
    if (cleaned) data.attrValue = cleaned;
    else data.keepAttr = false;
  });
  purifier = p;
  return p;
}

export function sanitizeHtml(html: string): string {
  return instance().sanitize(html, CONFIG) as string;
}

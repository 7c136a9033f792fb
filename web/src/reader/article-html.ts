// Pure helpers of the article view: plain text to article HTML, and the checks that decide
// which links open and which images need the HTTP bridge.
import { TextParagraphs } from "./text-paragraphs";
import { parseWebUrl } from "./web-url";

function escapeText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

// Headings as h3, the other paragraphs as p. The text is escaped, so entity-like pieces
// show as typed.
export function textToArticleHtml(text: string): string {
  const paragraphs = new TextParagraphs(text);
  const pieces: string[] = [];
  for (let i = 0; i < paragraphs.count; i++) {
    const tag = paragraphs.heading(i) ? "h3" : "p";
    pieces.push(`<${tag}>${escapeText(paragraphs.text(i))}</${tag}>`);
  }
  return pieces.join("");
}

// The address a stored article's link opens, resolved against the article's own address;
// null for anything but web and mail links.
export function articleLinkTarget(href: string, base: string | undefined): string | null {
  let url: URL;
  try {
    url = base ? new URL(href, base) : new URL(href);
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" || url.protocol === "mailto:"
    ? url.href
    : null;
}

// Image hosts that refuse requests carrying another site's referrer.
const HOTLINK_HOSTS = new Set(["mmbiz.qpic.cn", "mmbiz.qlogo.cn"]);
const HOTLINK_DOMAIN = ".zhimg.com";

export function isHotlinkProtectedImage(src: string): boolean {
  const url = parseWebUrl(src);
  if (!url) return false;
  const host = url.hostname.toLowerCase();
  return HOTLINK_HOSTS.has(host) || host.endsWith(HOTLINK_DOMAIN);
}

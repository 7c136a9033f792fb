// Pure helpers of the article view: plain text to article HTML, and the checks that decide
// which links open and which images need the HTTP bridge.
import { parseWebUrl } from "./web-url";

const HEADING_LINE = /^\d+\s*[|｜.]/;
// Lines shorter than this are wrapped pieces of the paragraph above.
const SHORT_LINE = 25;

function escapeText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

// Numbered lines become headings; short lines and lines after a colon join the paragraph
// being collected. The text is escaped, so entity-like pieces show as typed.
export function textToArticleHtml(text: string): string {
  const pieces: string[] = [];
  let paragraph: string | null = null;
  const flush = () => {
    if (paragraph !== null) pieces.push(`<p>${escapeText(paragraph)}</p>`);
    paragraph = null;
  };
  for (const raw of text.split(/[\r\n]+/)) {
    const line = raw.trim();
    if (!line) continue;
    if (HEADING_LINE.test(line)) {
      flush();
      pieces.push(`<h3>${escapeText(line)}</h3>`);
    } else if (paragraph === null) {
      paragraph = line;
    } else if (/[：:]$/.test(paragraph) || line.length < SHORT_LINE) {
      paragraph += line;
    } else {
      flush();
      paragraph = line;
    }
  }
  flush();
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

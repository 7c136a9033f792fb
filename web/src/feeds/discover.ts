// Finding a site's feed and icon from an address the user typed. Every request error counts
// as "nothing here": discovery answers null, the icon fetch tries its next candidate.
import { bytesToBase64 } from "@/lib/base64";
import { fetchBody, type FetchImpl } from "@/lib/shell/fetch-body";
import { FEED_USER_AGENT, defaultFetch, fetchFeedText, isSuccess } from "./feed-http";
import { parseFeed } from "./parse-feed";
import { webAddress } from "./routing";
import type { DiscoveredFeed } from "./types";

export const DISCOVERY_PATHS = ["/feed", "/rss.xml", "/atom.xml", "/index.xml", "/feed.xml"];
export const ICON_LIMIT_MS = 8_000;
export const MAX_ICON_BYTES = 65_536;

interface Page {
  contentType: string;
  text: string;
}

async function getPage(url: string, fetch: FetchImpl): Promise<Page | null> {
  try {
    const answer = await fetchFeedText(url, fetch);
    if (!isSuccess(answer.status)) return null;
    return { contentType: answer.headers.get("content-type") ?? "", text: answer.text };
  } catch {
    return null;
  }
}

function looksLikeFeed(page: Page): boolean {
  if (/xml|json/i.test(page.contentType)) return true;
  const head = page.text.trimStart().slice(0, 200).toLowerCase();
  return (
    head.startsWith("{") ||
    head.includes("<rss") ||
    head.includes("<feed") ||
    head.includes("<rdf:rdf")
  );
}

function accepted(text: string, url: string): boolean {
  try {
    parseFeed(text, url);
    return true;
  } catch {
    return false;
  }
}

function resolve(href: string, base: string): string | null {
  try {
    return new URL(href, base).href;
  } catch {
    return null;
  }
}

export async function discoverFeed(
  address: string,
  fetch: FetchImpl = defaultFetch,
): Promise<DiscoveredFeed | null> {
  const page = await getPage(address, fetch);
  if (page && looksLikeFeed(page) && accepted(page.text, address)) return { feedUrl: address };

  let iconUrl: string | undefined;
  if (page) {
    const doc = new DOMParser().parseFromString(page.text, "text/html");
    const iconHref = doc
      .querySelector('link[rel~="icon"], link[rel="shortcut icon"]')
      ?.getAttribute("href");
    iconUrl = resolve(iconHref || "/favicon.ico", address) ?? undefined;
    for (const link of doc.querySelectorAll('link[rel~="alternate"][href]')) {
      if (!/rss|atom|json/i.test(link.getAttribute("type") ?? "")) continue;
      // The page names the feed: only a web address is followed.
      const href = resolve(link.getAttribute("href") ?? "", address);
      const feedUrl = href ? webAddress(href) : null;
      if (feedUrl) return { feedUrl, iconUrl };
      break;
    }
  }

  for (const path of DISCOVERY_PATHS) {
    const feedUrl = resolve(path, address);
    if (!feedUrl) break;
    const candidate = await getPage(feedUrl, fetch);
    if (candidate && accepted(candidate.text, feedUrl)) return { feedUrl, iconUrl };
  }
  return null;
}

function iconType(contentType: string): string {
  if (/^image\//i.test(contentType) || /icon/i.test(contentType))
    return (contentType.split(";")[0] ?? "").trim();
  return "image/x-icon";
}

// The icon as a data URL: the icon address when given, else the site's /favicon.ico.
export async function fetchFeedIcon(
  iconUrl?: string | null,
  siteUrl?: string | null,
  fetch: FetchImpl = defaultFetch,
): Promise<string | null> {
  const candidates: string[] = [];
  if (iconUrl) candidates.push(iconUrl);
  if (siteUrl) {
    const favicon = resolve("/favicon.ico", siteUrl);
    if (favicon) candidates.push(favicon);
  }
  for (const url of candidates) {
    try {
      const answer = await fetchBody(url, {
        headers: { "User-Agent": FEED_USER_AGENT },
        limitMs: ICON_LIMIT_MS,
        maxBytes: MAX_ICON_BYTES,
        what: "Icon",
        fetch,
      });
      if (!isSuccess(answer.status) || answer.bytes.length === 0) continue;
      const type = iconType(answer.headers.get("content-type") ?? "");
      return `data:${type};base64,${bytesToBase64(answer.bytes)}`;
    } catch {
      // too large, too slow or unreachable: the next candidate
    }
  }
  return null;
}

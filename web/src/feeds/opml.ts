// Subscription lists as OPML, read and written with the feed library's OPML support.
import { generateOpml, parseOpml } from "feedsmith";
import { isFeedAddress, webAddress } from "./routing";
import type { FeedRecord, SubscriptionEntry } from "./types";

export const OPML_TITLE = "岚笺订阅源";

// The library writes no document without outlines; this is the empty list.
const EMPTY_OPML = [
  '<?xml version="1.0" encoding="utf-8"?>',
  '<opml version="2.0">',
  "  <head>",
  `    <title>${OPML_TITLE}</title>`,
  "  </head>",
  "  <body/>",
  "</opml>",
  "",
].join("\n");

interface Outline {
  text?: string;
  title?: string;
  xmlUrl?: string;
  htmlUrl?: string;
  outlines?: Outline[];
}

// Depth first, each outline before its children; outlines without an address only group.
// A file comes from anywhere: only web and routing-service addresses are taken, and a site
// address only when it is a web address.
export function parseOpmlFeeds(text: string): SubscriptionEntry[] {
  const entries: SubscriptionEntry[] = [];
  const walk = (outlines: Outline[] | undefined) => {
    for (const o of outlines ?? []) {
      const url = o.xmlUrl?.trim();
      if (url && isFeedAddress(url)) {
        const siteUrl = o.htmlUrl ? webAddress(o.htmlUrl) : null;
        entries.push({
          title: o.text?.trim() || o.title?.trim() || url,
          url,
          ...(siteUrl ? { siteUrl } : {}),
        });
      }
      walk(o.outlines);
    }
  };
  walk(parseOpml(text).body?.outlines);
  return entries;
}

export function buildOpml(feeds: FeedRecord[], now: Date = new Date()): string {
  if (feeds.length === 0) return EMPTY_OPML;
  return generateOpml({
    head: { title: OPML_TITLE, dateCreated: now },
    body: {
      outlines: feeds.map((f) => ({
        text: f.title,
        type: "rss",
        xmlUrl: f.url,
        ...(f.siteUrl ? { htmlUrl: f.siteUrl } : {}),
      })),
    },
  });
}

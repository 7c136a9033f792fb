// Podcast episode resolvers: an episode address becomes its audio address, title, podcast
// name and cover. Pages and feeds are fetched through the HTTP bridge, with time limits.
import { DESKTOP_BROWSER_UA, isHostOrSubdomain, sourceHosts } from "@/config/source-hosts";
import { fetchImageDataUrl, fetchPage, isOk, pageText } from "./page-fetch";

export interface PodcastEpisode {
  episodeUrl: string;
  audioUrl: string;
  title: string;
  podcastName: string;
  durationMs?: number;
  coverData: string | null;
}

export interface PodcastResolver {
  id: string;
  match(url: string): boolean;
  resolve(url: string): Promise<PodcastEpisode>;
}

function parseUrl(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

async function fetchText(url: string, kind: "html" | "xml"): Promise<string> {
  const answer = await fetchPage(url, { "User-Agent": DESKTOP_BROWSER_UA });
  if (!isOk(answer.status)) throw new Error(`HTTP ${answer.status}`);
  return pageText(answer, kind);
}

async function fetchCover(url: string | undefined): Promise<string | null> {
  if (!url) return null;
  return fetchImageDataUrl(url, { "User-Agent": DESKTOP_BROWSER_UA }, "image/jpeg");
}

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// The first meta tag that names the property before a non-empty content in the same tag.
export function metaProperty(html: string, name: string): string | undefined {
  const re = new RegExp(
    `<meta[^>]*?property=["']${escapeRegExp(name)}["'][^>]*?content=(?:"([^"]+)"|'([^']+)')`,
    "i",
  );
  const m = re.exec(html);
  return m ? (m[1] ?? m[2]) : undefined;
}

function field(obj: unknown, ...keys: string[]): unknown {
  let value: unknown = obj;
  for (const key of keys) {
    if (value === null || typeof value !== "object") return undefined;
    value = (value as Record<string, unknown>)[key];
  }
  return value;
}

function str(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

function nextDataEpisode(html: string): Record<string, unknown> | undefined {
  const m = /<script id="__NEXT_DATA__"[^>]*>([\s\S]*?)<\/script>/i.exec(html);
  if (!m) return undefined;
  try {
    const episode = field(JSON.parse(m[1]!), "props", "pageProps", "episode");
    return episode !== null && typeof episode === "object" && !Array.isArray(episode)
      ? (episode as Record<string, unknown>)
      : undefined;
  } catch {
    return undefined;
  }
}

const xiaoyuzhou: PodcastResolver = {
  id: "xiaoyuzhou",
  match(url) {
    const u = parseUrl(url);
    return (
      !!u &&
      isHostOrSubdomain(u.hostname, sourceHosts().podcastServiceDomain) &&
      /\/episode\/[a-z0-9]/i.test(u.pathname)
    );
  },
  async resolve(url) {
    const html = await fetchText(url, "html");
    const episode = nextDataEpisode(html) ?? {};
    const payType = str(episode.payType);
    if (episode.isPrivateMedia === true || (payType && payType !== "FREE"))
      throw new Error("XIAOYUZHOU_PRIVATE_MEDIA");
    const audioUrl =
      str(field(episode, "enclosure", "url")) ??
      str(field(episode, "media", "source", "url")) ??
      metaProperty(html, "og:audio") ??
      "";
    if (!audioUrl) throw new Error("XIAOYUZHOU_AUDIO_NOT_FOUND");
    const image = episode.image;
    const cover =
      str(image) ??
      str(field(image, "picUrl")) ??
      str(field(image, "smallPicUrl")) ??
      metaProperty(html, "og:image");
    const result: PodcastEpisode = {
      episodeUrl: url,
      audioUrl,
      title: str(episode.title) ?? metaProperty(html, "og:title") ?? "未命名单集",
      podcastName:
        str(field(episode, "podcast", "title")) ??
        str(field(episode, "podcast", "author")) ??
        "小宇宙",
      coverData: await fetchCover(cover),
    };
    if (typeof episode.duration === "number") result.durationMs = episode.duration * 1000;
    return result;
  },
};

const FEED_PATH = /\/(?:rss|feed)\/?$/i;

function trimSlash(path: string): string {
  return path.endsWith("/") ? path.slice(0, -1) : path;
}

// "3723" is seconds; "1:02:03" folds to seconds; any part that is not a number gives none.
export function parseItunesDuration(text: string): number | undefined {
  const t = text.trim();
  if (/^\d+$/.test(t)) return Number(t) * 1000;
  let seconds = 0;
  for (const part of t.split(":")) {
    if (!/^\d+$/.test(part.trim())) return undefined;
    seconds = seconds * 60 + parseInt(part, 10);
  }
  return seconds * 1000;
}

function firstChild(parent: Element | Document, localName: string): Element | undefined {
  return Array.from(parent.getElementsByTagName(localName))[0];
}

const firesideRss: PodcastResolver = {
  id: "fireside-rss",
  match(url) {
    const u = parseUrl(url);
    if (!u) return false;
    const h = sourceHosts();
    return (
      isHostOrSubdomain(u.hostname, h.podcastHostingDomain) ||
      u.hostname.toLowerCase() === h.namedPodcastSite.toLowerCase() ||
      FEED_PATH.test(u.pathname)
    );
  },
  async resolve(url) {
    const u = new URL(url);
    let feedUrl = url;
    let pageUrl: string | undefined;
    if (!FEED_PATH.test(u.pathname)) {
      pageUrl = url;
      const page = new DOMParser().parseFromString(await fetchText(url, "html"), "text/html");
      const href = page.querySelector('link[type="application/rss+xml"]')?.getAttribute("href");
      feedUrl = new URL(href ?? "/rss", url).href;
    }
    const feed = new DOMParser().parseFromString(
      await fetchText(feedUrl, "xml"),
      "application/xml",
    );
    if (feed.getElementsByTagName("parsererror").length > 0) throw new Error("RSS_PARSE_FAILED");
    const items = Array.from(feed.getElementsByTagName("item"));
    let item = items[0];
    if (!item) throw new Error("RSS_NO_ITEMS");
    if (pageUrl) {
      const pagePath = trimSlash(new URL(pageUrl).pathname);
      const found = items.find((it) => {
        const link = firstChild(it, "link")?.textContent ?? "";
        const parsed = parseUrl(link.trim());
        return trimSlash(parsed ? parsed.pathname : link) === pagePath;
      });
      if (!found) throw new Error("RSS_EPISODE_NOT_FOUND");
      item = found;
    }
    const audioUrl = firstChild(item, "enclosure")?.getAttribute("url");
    if (!audioUrl) throw new Error("RSS_ENCLOSURE_NOT_FOUND");
    const channel = firstChild(feed, "channel");
    const scope = channel ?? feed;
    const channelImage = channel
      ? Array.from(channel.children).find((c) => c.tagName === "itunes:image")
      : undefined;
    const itemImage = Array.from(item.children).find((c) => c.tagName === "itunes:image");
    const cover =
      itemImage?.getAttribute("href") ??
      channelImage?.getAttribute("href") ??
      (channel ? (firstChild(channel, "url")?.textContent ?? undefined) : undefined);
    const durationText = Array.from(item.children).find(
      (c) => c.tagName === "itunes:duration",
    )?.textContent;
    const result: PodcastEpisode = {
      episodeUrl: pageUrl ?? url,
      audioUrl,
      title: firstChild(item, "title")?.textContent?.trim() ?? "未命名单集",
      podcastName: firstChild(scope, "title")?.textContent ?? "Podcast",
      coverData: await fetchCover(cover),
    };
    const durationMs = durationText == null ? undefined : parseItunesDuration(durationText);
    if (durationMs !== undefined) result.durationMs = durationMs;
    return result;
  },
};

export const PODCAST_RESOLVERS: PodcastResolver[] = [xiaoyuzhou, firesideRss];

export function isPodcastUrl(url: string): boolean {
  return PODCAST_RESOLVERS.some((r) => r.match(url));
}

export function isRefusedPodcastPlatform(url: string): boolean {
  const u = parseUrl(url);
  return !!u && sourceHosts().refusedPodcastPlatforms.some((p) => isHostOrSubdomain(u.hostname, p));
}

export async function resolvePodcastEpisode(url: string): Promise<PodcastEpisode> {
  const resolver = PODCAST_RESOLVERS.find((r) => r.match(url));
  if (resolver) return resolver.resolve(url);
  throw new Error(isRefusedPodcastPlatform(url) ? "UNSUPPORTED_PODCAST_SOURCE" : "NOT_A_PODCAST");
}

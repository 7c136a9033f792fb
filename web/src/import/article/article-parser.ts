// ArticleParser: web addresses and extension captures become articles. Pages and services
// are fetched through the HTTP bridge with a desktop browser's identity.
import { Readability } from "@mozilla/readability";
import { DESKTOP_BROWSER_UA, isHostOrSubdomain, sourceHosts } from "@/config/source-hosts";
import type {
  BookParser,
  DeepParseResult,
  ImportPayload,
  ImportSource,
  QuickParseResult,
} from "../types";
import { fetchZhihuAnswer } from "./answer-fetch";
import {
  blocksToHtml,
  extractMicroblogThread,
  isMicroblogHost,
  photoFigures,
  textParagraphs,
  type LongFormBlock,
} from "./microblog";
import { normalizeTitle } from "./normalize-title";
import { fetchImageDataUrl, fetchPage, isOk, pageText, refuseNonText } from "./page-fetch";
import { sanitizeHtml } from "./sanitize";

const READABILITY_FAILED =
  "READABILITY_FAILED: 无法提取文章正文，该页面可能需要登录或 JavaScript 渲染";

function article(
  fields: Pick<QuickParseResult, "title" | "author" | "language" | "coverData"> & {
    rawText: string;
  },
): QuickParseResult {
  return { ...fields, toc: [], format: "article" };
}

function hostOf(url: string): string | null {
  try {
    return new URL(url).hostname;
  } catch {
    return null;
  }
}

function isAnswerAddress(url: string): boolean {
  try {
    const u = new URL(url.trim());
    return isHostOrSubdomain(u.hostname, sourceHosts().qaDomain) && /\/answer\/\d/.test(u.pathname);
  } catch {
    return false;
  }
}

// The address relative links and images resolve against: the page's own <base href>
// (itself relative to the page) when it names a web address, else the page's address.
function baseAddress(doc: Document, url: string): string {
  const href = doc.querySelector("base[href]")?.getAttribute("href")?.trim();
  if (!href) return url;
  try {
    const base = new URL(href, url);
    return base.protocol === "http:" || base.protocol === "https:" ? base.href : url;
  } catch {
    return url;
  }
}

function meta(doc: Document, selector: string): string {
  return doc.querySelector(selector)?.getAttribute("content")?.trim() ?? "";
}

interface ServicePost {
  author?: { name?: string; screen_name?: string; avatar_url?: string };
  text?: string;
  lang?: string;
  media?: { photos?: { url?: string }[] };
  article?: { title?: string; preview_text?: string; content?: { blocks?: LongFormBlock[] } };
}

export class ArticleParser implements BookParser {
  supportedExtensions: string[] = [];

  async quickParse(source: ImportSource): Promise<QuickParseResult> {
    if (source.type === "extension" && source.extensionPayload) {
      const payload = source.extensionPayload;
      return isMicroblogHost(payload.url)
        ? this.parseXFromExtension(payload)
        : this.parseExtensionPayload(payload);
    }
    const url = source.path;
    if (isAnswerAddress(url)) return this.parseZhihuAnswer(url);
    if (isMicroblogHost(url)) return this.parseXTweet(url);
    return this.parseArticle(url);
  }

  async deepParse(source: ImportSource): Promise<DeepParseResult> {
    const payload = source.type === "extension" ? source.extensionPayload : undefined;
    if (!payload) return { totalChars: 0 };
    const doc = new DOMParser().parseFromString(payload.html, "text/html");
    return { totalChars: (doc.body?.textContent ?? "").trim().length };
  }

  async parseExtensionPayload(payload: ImportPayload): Promise<QuickParseResult> {
    return article({
      title: normalizeTitle(payload.title),
      author: payload.siteName?.trim() ?? "",
      language: "zh",
      coverData: null,
      rawText: sanitizeHtml(payload.html),
    });
  }

  async parseXFromExtension(payload: ImportPayload): Promise<QuickParseResult> {
    const thread = extractMicroblogThread(payload.html, payload.url);
    if (thread) {
      return article({
        title: normalizeTitle(`${thread.displayName}: ${thread.firstLine.slice(0, 60)}`),
        author: `${thread.displayName} (@${thread.handle})`,
        language: "zh",
        coverData: null,
        rawText: thread.html,
      });
    }
    try {
      return await this.parseXTweet(payload.url);
    } catch {
      return this.parseExtensionPayload(payload);
    }
  }

  async parseZhihuAnswer(url: string): Promise<QuickParseResult> {
    const answer = await fetchZhihuAnswer(url);
    return article({
      title: answer.title.trim() || "知乎回答",
      author: answer.author || "",
      language: answer.language || "zh",
      coverData: null,
      rawText: answer.contentHtml,
    });
  }

  async parseXTweet(url: string): Promise<QuickParseResult> {
    const u = new URL(url);
    const answer = await fetchPage(sourceHosts().microblogServiceOrigin + u.pathname, {
      "User-Agent": DESKTOP_BROWSER_UA,
    });
    if (!isOk(answer.status)) throw new Error(`HTTP ${answer.status}: 无法获取推文数据`);
    const data = JSON.parse(new TextDecoder().decode(answer.bytes)) as {
      code?: unknown;
      message?: unknown;
      tweet?: ServicePost;
    };
    const tweet = data.tweet;
    if (data.code !== 200 || !tweet) {
      throw new Error(
        `fxtwitter: ${typeof data.message === "string" && data.message ? data.message : "获取推文失败"}`,
      );
    }
    const name = tweet.author?.name ?? "";
    const author = `${name} (@${tweet.author?.screen_name ?? ""})`;
    const text = (tweet.text ?? "").trim();
    const photos = (tweet.media?.photos ?? [])
      .map((p) => p.url)
      .filter((u): u is string => typeof u === "string" && u !== "");
    let html = textParagraphs(text) + photoFigures(photos);
    let title = `${name}: ${(text.split(/\r?\n/)[0] ?? "").trim().slice(0, 60)}`;
    const blocks = tweet.article?.content?.blocks ?? [];
    if (tweet.article && blocks.length > 0) {
      html = blocksToHtml(blocks) + photoFigures(photos);
      title = tweet.article.title || `${name}: ${tweet.article.preview_text ?? ""}`;
    }
    const coverUrl = photos[0] ?? tweet.author?.avatar_url;
    return article({
      title,
      author,
      language: tweet.lang ? tweet.lang.slice(0, 2) : "zh",
      coverData: coverUrl ? await this.fetchImageAsBase64(coverUrl) : null,
      rawText: sanitizeHtml(html),
    });
  }

  async parseArticle(url: string): Promise<QuickParseResult> {
    const answer = await fetchPage(url, { "User-Agent": DESKTOP_BROWSER_UA });
    if (!isOk(answer.status)) throw new Error(`HTTP ${answer.status}: 无法访问 ${url}`);
    refuseNonText(answer);
    const doc = new DOMParser().parseFromString(await pageText(answer, "html"), "text/html");
    const base = doc.createElement("base");
    base.setAttribute("href", baseAddress(doc, url));
    doc.head.insertBefore(base, doc.head.firstChild);

    const official = hostOf(url) === sourceHosts().officialAccountHost;
    if (official) {
      for (const img of Array.from(doc.querySelectorAll("img[data-src]"))) {
        if (!(img.getAttribute("src") ?? "").startsWith("http"))
          img.setAttribute("src", img.getAttribute("data-src") ?? "");
      }
      const content = doc.getElementById("js_content") as HTMLElement | null;
      if (content) {
        content.style.visibility = "visible";
        content.style.opacity = "1";
      }
    }
    const ogTitle = meta(doc, 'meta[property="og:title"]');
    const ogDescription = meta(doc, 'meta[property="og:description"]');
    const ogImage = meta(doc, 'meta[property="og:image"]');
    const twitterTitle = meta(doc, 'meta[name="twitter:title"]');
    const twitterDescription = meta(doc, 'meta[name="twitter:description"]');
    const twitterCreator = meta(doc, 'meta[name="twitter:creator"]');
    const authorMeta = meta(doc, 'meta[name="author"]');
    const lang = doc.documentElement.getAttribute("lang") ?? "";
    const accountName = official ? (doc.getElementById("js_name")?.textContent ?? "").trim() : "";

    const parsed = new Readability(doc).parse();
    const text = parsed?.textContent?.trim() || ogDescription || twitterDescription;
    // Sanitised before it is stored: the page's handlers and scripts never reach the database.
    const content = parsed?.content?.trim() ? sanitizeHtml(parsed.content.trim()) : "";
    if (!text && !ogTitle && !twitterTitle) throw new Error(READABILITY_FAILED);
    const title = parsed?.title || ogTitle || twitterTitle || (hostOf(url) ?? "未知文章");
    const author = accountName || parsed?.byline || authorMeta || twitterCreator || "";
    return article({
      title,
      author,
      language: lang ? lang.toLowerCase().slice(0, 2) : "zh",
      coverData: ogImage ? await this.fetchImageAsBase64(ogImage) : null,
      rawText: content || text || "",
    });
  }

  // Covers only: any failure gives no cover.
  fetchImageAsBase64(url: string): Promise<string | null> {
    return fetchImageDataUrl(url, {}, "");
  }
}

// The two microblog routes: a post address through the microblog-to-JSON service, and the
// thread of a page the browser extension captured.
import { sourceHosts } from "@/config/source-hosts";
import { sanitizeHtml } from "./sanitize";

export interface MicroblogThread {
  html: string;
  firstLine: string;
  handle: string;
  displayName: string;
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;");
}

// Each non-empty line as an escaped paragraph.
export function textParagraphs(text: string): string {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "")
    .map((line) => `<p>${escapeHtml(line)}</p>`)
    .join("");
}

export function photoFigures(urls: string[]): string {
  return urls.map((url) => `<figure><img src="${escapeHtml(url)}" alt=""></figure>`).join("");
}

export function isMicroblogHost(url: string): boolean {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return sourceHosts().microblogHosts.includes(host);
  } catch {
    return false;
  }
}

export interface LongFormBlock {
  type?: string;
  text?: string;
}

const HEADERS: Record<string, string> = {
  "header-one": "h1",
  "header-two": "h2",
  "header-three": "h3",
  "header-four": "h4",
  "header-five": "h5",
  "header-six": "h6",
};

// Long-form blocks to HTML. Block text is plain text, escaped like post text so that a "<"
// in it stays text; the whole result is sanitised by the caller as well.
export function blocksToHtml(blocks: LongFormBlock[]): string {
  let html = "";
  let i = 0;
  while (i < blocks.length) {
    const block = blocks[i]!;
    const type = block.type ?? "";
    const text = escapeHtml(block.text ?? "");
    if (type === "unordered-list-item" || type === "ordered-list-item") {
      const items: string[] = [];
      for (let item: LongFormBlock | undefined = block; item?.type === type; item = blocks[++i]) {
        const t = item.text ?? "";
        if (t.trim() !== "") items.push(`<li>${escapeHtml(t)}</li>`);
      }
      const tag = type === "unordered-list-item" ? "ul" : "ol";
      if (items.length > 0) html += `<${tag}>${items.join("")}</${tag}>`;
      continue;
    }
    i++;
    if (type === "atomic" || text.trim() === "") continue;
    const header = HEADERS[type];
    if (header) html += `<${header}>${text}</${header}>`;
    else if (type === "blockquote") html += `<blockquote>${text}</blockquote>`;
    else if (type === "code-block") html += `<pre><code>${text}</code></pre>`;
    else html += `<p>${text}</p>`;
  }
  return html;
}

const RESERVED_HANDLES = new Set([
  "i",
  "home",
  "explore",
  "search",
  "hashtag",
  "notifications",
  "messages",
  "settings",
  "compose",
]);
const HANDLE_PATH = /^\/([A-Za-z0-9_]{1,15})(\/status\/\d+)?(?:$|[/?#])/;

function linkPath(href: string): string {
  if (!href.startsWith("http")) return href;
  try {
    return new URL(href).pathname;
  } catch {
    return "";
  }
}

// The first link to a profile or a post names the post's handle; links to the site's own
// pages (home, search …) do not count.
function handleOf(post: Element): string | null {
  for (const a of Array.from(post.querySelectorAll("a[href]"))) {
    const handle = HANDLE_PATH.exec(linkPath(a.getAttribute("href") ?? ""))?.[1];
    if (handle && !RESERVED_HANDLES.has(handle.toLowerCase())) return handle;
  }
  return null;
}

function postText(post: Element): string {
  const node = post.querySelector('[data-testid="tweetText"]');
  if (!node) return "";
  const clone = node.cloneNode(true) as Element;
  for (const img of Array.from(clone.querySelectorAll("img[alt]")))
    img.replaceWith(img.getAttribute("alt") ?? "");
  for (const br of Array.from(clone.querySelectorAll("br"))) br.replaceWith("\n");
  return (clone.textContent ?? "").trim();
}

function postImages(post: Element): string[] {
  const marker = sourceHosts().microblogMediaHost + "/media";
  return Array.from(post.querySelectorAll("img"))
    .map((img) => img.getAttribute("src") ?? "")
    .filter((src) => src.includes(marker))
    .map((src) => src.replace(/([?&]name=)[^&#]*/, "$1large"));
}

export function extractMicroblogThread(html: string, pageUrl: string): MicroblogThread | null {
  try {
    const doc = new DOMParser().parseFromString(html, "text/html");
    let posts = Array.from(doc.querySelectorAll('article[data-testid="tweet"]'));
    if (posts.length === 0) posts = Array.from(doc.querySelectorAll("article"));
    if (posts.length === 0) return null;
    const id = /\/status\/(\d+)/.exec(pageUrl)?.[1];
    const mainIndex = id
      ? Math.max(
          0,
          posts.findIndex((p) =>
            Array.from(p.querySelectorAll("a[href]")).some((a) =>
              (a.getAttribute("href") ?? "").includes(`/status/${id}`),
            ),
          ),
        )
      : 0;
    // posts is not empty and mainIndex is one of its indexes.
    const main = posts[mainIndex]!;
    const handle = handleOf(main);
    if (!handle) return null;
    const thread = [main];
    for (const post of posts.slice(mainIndex + 1)) {
      if (handleOf(post) !== handle) break;
      thread.push(post);
    }

    const texts = thread.map(postText);
    const firstText = texts.find((t) => t !== "");
    if (!firstText) return null;
    const parts = thread
      .map((post, i) => textParagraphs(texts[i]!) + photoFigures(postImages(post)))
      .filter((part) => part !== "");
    const nameLink = Array.from(main.querySelectorAll("a[href]")).find((a) => {
      const text = (a.textContent ?? "").trim();
      return (
        linkPath(a.getAttribute("href") ?? "") === `/${handle}` &&
        text !== "" &&
        !text.startsWith("@")
      );
    });
    const displayName = nameLink
      ? ((nameLink.textContent ?? "").trim().split("@")[0] ?? "").trim()
      : handle;
    return {
      html: sanitizeHtml(parts.join("<hr>")),
      firstLine: (firstText.split("\n")[0] ?? "").trim(),
      handle,
      displayName,
    };
  } catch {
    return null;
  }
}

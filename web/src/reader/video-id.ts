// The video service's addresses: which page names which video, and where its player and
// watch page are. The native loopback server applies the same id rule to its player page.
import { parseWebUrl } from "./web-url";

const MAIN_HOST = "youtube.com";
const SHORT_HOST = "youtu.be";
const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

export const embedUrl = (id: string) => `https://www.youtube.com/embed/${id}`;
export const watchUrl = (id: string) => `https://www.youtube.com/watch?v=${id}`;

function candidateId(url: URL): string | null {
  let host = url.hostname.toLowerCase();
  if (host.startsWith("www.")) host = host.slice(4);
  if (host === SHORT_HOST) return url.pathname.split("/").find((s) => s !== "") ?? null;
  if (host !== MAIN_HOST) return null;
  if (url.pathname === "/watch") return url.searchParams.get("v");
  if (url.pathname.startsWith("/shorts/")) return url.pathname.split("/")[2] ?? null;
  return null;
}

// The id of the video an http(s) address shows, or null.
export function youTubeVideoId(url: string | null | undefined): string | null {
  const parsed = url ? parseWebUrl(url) : null;
  if (!parsed) return null;
  const id = candidateId(parsed);
  return id !== null && VIDEO_ID.test(id) ? id : null;
}

export function isYouTubeVideoUrl(url: string | null | undefined): boolean {
  return youTubeVideoId(url) !== null;
}

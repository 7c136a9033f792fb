// Which addresses are pages of one video on the video service.
const VIDEO_ID = /^[A-Za-z0-9_-]{11}$/;

// The video id of a watch, short-link or shorts address; null for anything else, other
// subdomains of the service included.
export function youTubeVideoId(url: string): string | null {
  if (!url) return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return null;
  const host = parsed.hostname.toLowerCase().replace(/^www\./, "");
  let candidate: string | null = null;
  if (host === "youtu.be") {
    candidate = parsed.pathname.split("/").find((s) => s !== "") ?? null;
  } else if (host === "youtube.com") {
    if (parsed.pathname === "/watch") candidate = parsed.searchParams.get("v");
    else if (parsed.pathname.startsWith("/shorts/"))
      candidate = parsed.pathname.slice("/shorts/".length).split("/")[0];
  }
  return candidate !== null && VIDEO_ID.test(candidate) ? candidate : null;
}

export function isYouTubeVideoUrl(url: string): boolean {
  return youTubeVideoId(url) !== null;
}

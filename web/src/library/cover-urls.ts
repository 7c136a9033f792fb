// Book covers are stored as data: URLs of some tens of KB. Each is turned into a blob: URL
// once per book and cover, so a card that scrolls back into view (or a refreshed list)
// points at the image the page already decoded instead of handing over the whole text again.
const covers = new Map<string, { data: string; url: string }>();

function blobOf(data: string): Blob | null {
  const match = /^data:([^;,]*)(;base64)?,/.exec(data);
  if (!match || !match[2]) return null;
  try {
    const text = atob(data.slice(match[0].length));
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return new Blob([bytes], { type: match[1] || "application/octet-stream" });
  } catch {
    return null;
  }
}

// The address to show the book's cover from: a blob: URL made once for this cover, or the
// stored text itself when it is not base64 data.
export function coverUrl(bookId: string, data: string): string {
  const known = covers.get(bookId);
  if (known?.data === data) return known.url;
  if (known) URL.revokeObjectURL(known.url);
  const blob = blobOf(data);
  if (!blob) {
    covers.delete(bookId);
    return data;
  }
  const url = URL.createObjectURL(blob);
  covers.set(bookId, { data, url });
  return url;
}

// Lets go of the covers of books no longer on the shelf.
export function keepCovers(bookIds: ReadonlySet<string>): void {
  for (const [id, cover] of covers) {
    if (bookIds.has(id)) continue;
    URL.revokeObjectURL(cover.url);
    covers.delete(id);
  }
}

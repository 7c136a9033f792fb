// Page texts read for citation markers and excerpt source lines, kept 30 s per root and page
// so that a document citing one page many times reads it once.
import { readWikiFile } from "../wiki-folder";

const MAX_AGE_MS = 30_000;

interface Entry {
  at: number;
  read: Promise<string>;
}

const cache = new Map<string, Entry>();
const keyOf = (root: string, rel: string) => `${root}\u0000${rel}`;

export function readPageCached(root: string, rel: string): Promise<string> {
  const key = keyOf(root, rel);
  const now = Date.now();
  const entry = cache.get(key);
  if (entry && now - entry.at < MAX_AGE_MS) return entry.read;
  const read = readWikiFile(root, rel);
  const fresh = { at: now, read };
  cache.set(key, fresh);
  read.catch(() => {
    if (cache.get(key) === fresh) cache.delete(key);
  });
  return read;
}

export function invalidatePageCache(rel: string): void {
  for (const key of [...cache.keys()]) if (key.endsWith(`\u0000${rel}`)) cache.delete(key);
}

// The wiki-link syntax: «[[target]]», «[[target|alias]]», «[[target#^block]]»,
// «[[target#^block|alias]]», «[[book:id]]».
import { isBlockId } from "./block-id";

export interface WikiLinkParts {
  target: string;
  alias: string | null;
  blockId: string | null;
}

// Inner text = raw without the brackets; the alias follows the first "|", a block
// reference the first "#^" of the part before it.
export function parseWikiLink(raw: string): WikiLinkParts {
  const inner = raw.startsWith("[[") && raw.endsWith("]]") ? raw.slice(2, -2) : raw;
  const bar = inner.indexOf("|");
  const targetPart = bar < 0 ? inner : inner.slice(0, bar);
  const alias = bar < 0 ? null : inner.slice(bar + 1).trim();
  const hash = targetPart.indexOf("#^");
  if (hash < 0) return { target: targetPart.trim(), alias, blockId: null };
  const id = targetPart.slice(hash + 2).trim();
  return { target: targetPart.slice(0, hash).trim(), alias, blockId: isBlockId(id) ? id : null };
}

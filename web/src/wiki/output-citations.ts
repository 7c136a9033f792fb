// What an output document cites: the pages it links to, and the blocks it quotes with
// "[[<target>#^<id>]]", each resolved to its page (output pages preferred).
import type { PageNameMap } from "./index/page-names";
import { resolveLinkTarget } from "./index/page-names";
import type { WikiPage } from "./index/page-record";

const BLOCK_CITATION = /\[\[([^\]#|]+)#\^([a-z0-9]{4,12})/g;

export function outputCitations(
  rel: string,
  page: WikiPage | undefined,
  savedText: string,
  names: PageNameMap<WikiPage>,
): { citedRels: Set<string>; citedBlocks: Map<string, string[]> } {
  const citedRels = new Set((page?.outLinks ?? []).filter((target) => target !== rel));
  const citedBlocks = new Map<string, string[]>();
  for (const [, target, id] of savedText.matchAll(BLOCK_CITATION)) {
    // Both groups always take part in a match.
    const cited = resolveLinkTarget(names, target!, "output");
    if (!cited) continue;
    const ids = citedBlocks.get(cited.rel) ?? [];
    if (!ids.includes(id!)) ids.push(id!);
    citedBlocks.set(cited.rel, ids);
  }
  return { citedRels, citedBlocks };
}

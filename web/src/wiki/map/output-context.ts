// What an output document tells its map: the pages it cites, with the blocks it quotes.
import type { WikiPage } from "../index/page-record";

export interface OutputMapContext {
  citedRels: Set<string>;
  citedBlocks: Map<string, string[]>;
  onCite(page: WikiPage): void;
  onBrowse(): void;
}

// The one-line summary of a page: its first line of running text.
import { firstUnits } from "@/lib/utf16";
import { stripBlockId } from "./block-ids";
import { wikiLinkLabel } from "./wiki-links";

const NOT_TEXT = /^(?:#{1,6}[ \t]|[-*+][ \t]|\d+[.)][ \t]|:::|```|---|!\[)/;
const WIKI_LINK = /\[\[[^[\]\n]+\]\]/g;

// Line by line, no further than the first line of text: pages can be long.
export function pageSummary(body: string): string {
  for (let start = 0; start <= body.length;) {
    const end = body.indexOf("\n", start);
    const raw = body.slice(start, end < 0 ? body.length : end);
    start = end < 0 ? body.length + 1 : end + 1;
    const line = stripBlockId(raw.trim()).trim();
    if (line === "" || NOT_TEXT.test(line)) continue;
    const text = line.replace(WIKI_LINK, wikiLinkLabel).replace(/[*`]/g, "").trim();
    return firstUnits(text, 80);
  }
  return "";
}

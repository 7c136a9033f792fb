// «[[target#^block|alias]]»: a link to a page, a block of a page, or a library book. Only
// `raw` is written back to Markdown; the other attributes are what the link means.
import { namedAttribute } from "./raw-attribute";
import { sourceAtom } from "./source-atom";

export const WikiLink = sourceAtom({
  name: "wikiLink",
  marker: "data-wiki-link",
  attributes: {
    target: namedAttribute("target", ""),
    alias: namedAttribute("alias", null),
    bookId: namedAttribute("bookId", null),
    blockId: namedAttribute("blockId", null),
  },
});

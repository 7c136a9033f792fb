// Finding the page a link names: by path first, else among the pages of that name, the
// first of the linking page's own type, else the first in type order.
import { compareDefault } from "./collation";
import { linkTargetName, linkTargetPath } from "../page/wiki-links";
import type { PageType } from "../page/page-type";

interface Named {
  rel: string;
  type: PageType;
  title: string;
}

// No page name holds a "/", so a key starting with one is a path.
const PATH_KEY = "/";

const TYPE_ORDER: Record<PageType, number> = {
  question: 0,
  source: 1,
  concept: 2,
  entity: 3,
  output: 4,
};

export const byTypeThenPath = (a: Named, b: Named) =>
  TYPE_ORDER[a.type] - TYPE_ORDER[b.type] || compareDefault(a.rel, b.rel);

// Path keys to their one page and name keys to every page of that name, each list in type
// order, then by path.
export function lookupMap<P extends Named>(
  pages: Iterable<P>,
  nameKey: (title: string) => string,
): Map<string, P[]> {
  const map = new Map<string, P[]>();
  for (const page of pages) {
    map.set(PATH_KEY + page.rel, [page]);
    const key = nameKey(page.title);
    const group = map.get(key);
    if (group) group.push(page);
    else map.set(key, [page]);
  }
  for (const [key, group] of map) if (!key.startsWith(PATH_KEY)) group.sort(byTypeThenPath);
  return map;
}

export function pageOfPath<P>(map: Map<string, P[]>, rel: string): P | null {
  return map.get(PATH_KEY + rel)?.[0] ?? null;
}

// The page, and the name group it was chosen from (none when the path decided).
export function lookupTarget<P extends Named>(
  map: Map<string, P[]>,
  target: string,
  fromType: PageType | null,
): { page: P | null; group: P[] | null } {
  const path = linkTargetPath(target);
  if (path !== null) {
    const page =
      pageOfPath(map, path) ?? (/\.md$/i.test(path) ? null : pageOfPath(map, `${path}.md`));
    if (page) return { page, group: null };
  }
  const group = map.get(linkTargetName(target));
  if (!group) return { page: null, group: null };
  return { page: group.find((p) => p.type === fromType) ?? group[0] ?? null, group };
}

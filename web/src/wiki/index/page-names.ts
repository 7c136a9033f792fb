// The lookup the views resolve links with: each page under its path and under its name.
import { linkTargetName } from "../page/wiki-links";
import type { PageType } from "../page/page-type";
import { lookupMap, lookupTarget, pageOfPath } from "./page-lookup";
import type { WikiPage } from "./page-record";
import type { WikiIndex } from "./wiki-index";

export type PageNameMap = Map<string, WikiPage[]>;

export function buildPageNameMap(index: WikiIndex): PageNameMap {
  return lookupMap(index.byRel.values(), linkTargetName);
}

export function resolveLinkTarget(
  names: PageNameMap,
  target: string,
  fromType: PageType | null,
): WikiPage | null {
  return lookupTarget(names, target, fromType).page;
}

export function findPageByRel(names: PageNameMap, rel: string): WikiPage | null {
  const page = pageOfPath(names, rel);
  if (page?.rel === rel) return page;
  for (const list of names.values()) {
    const found = list.find((p) => p.rel === rel);
    if (found) return found;
  }
  return null;
}

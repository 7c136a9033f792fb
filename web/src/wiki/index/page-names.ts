// The lookup the views resolve links with: each page under its path and under its name.
import { linkTargetName } from "../page/wiki-links";
import type { PageType } from "../page/page-type";
import { lookupMap, lookupTarget, pageOfPath } from "./page-lookup";

// What resolution needs of a page.
export interface NamedPage {
  rel: string;
  type: PageType;
  title: string;
}

export type PageNameMap<P extends NamedPage = NamedPage> = Map<string, P[]>;

export function buildPageNameMap<P extends NamedPage>(index: {
  byRel: ReadonlyMap<string, P>;
}): PageNameMap<P> {
  return lookupMap(index.byRel.values(), linkTargetName);
}

export function resolveLinkTarget<P extends NamedPage>(
  names: PageNameMap<P>,
  target: string,
  fromType: PageType | null | undefined,
): P | null {
  return lookupTarget(names, target, fromType ?? null).page;
}

export function findPageByRel<P extends NamedPage>(names: PageNameMap<P>, rel: string): P | null {
  const page = pageOfPath(names, rel);
  if (page?.rel === rel) return page;
  for (const list of names.values()) {
    const found = list.find((p) => p.rel === rel);
    if (found) return found;
  }
  return null;
}

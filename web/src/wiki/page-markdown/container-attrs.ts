// The attribute text of a ":::" container, written in braces right after its name, e.g.
// «:::grid{cols=3}» or «:::excerpt{src="sources/a b.md" block=k3j9x2}».

// In this order; any other name makes a colon-fenced block a raw piece.
export const CONTAINER_KINDS = ["grid", "card", "note", "excerpt"] as const;
export type ContainerKind = (typeof CONTAINER_KINDS)[number];

export function isContainerKind(name: string): name is ContainerKind {
  return (CONTAINER_KINDS as readonly string[]).includes(name);
}

const PAIR = /([A-Za-z][A-Za-z0-9_-]*)[ \t]*=[ \t]*(?:"([^"]*)"|'([^']*)'|([^\s"'{}]+))/g;

export function parseContainerAttrs(text: string | null | undefined): Record<string, string> {
  const attrs: Record<string, string> = {};
  if (!text) return attrs;
  // One of the three value forms always matches.
  for (const [, key = "", double, single, bare = ""] of text.matchAll(PAIR))
    attrs[key] = double ?? single ?? bare;
  return attrs;
}

export function formatContainerAttrs(attrs: Record<string, string>): string {
  const entries = Object.entries(attrs).filter(([, value]) => value !== "");
  if (entries.length === 0) return "";
  const written = entries.map(([key, value]) =>
    /[\s"'{}]/.test(value) ? `${key}="${value.replaceAll('"', "")}"` : `${key}=${value}`,
  );
  return `{${written.join(" ")}}`;
}

// The last path segment of a chapter reference, without fragment and query; chapter hrefs
// from different sources are compared by it.
export function hrefBasename(href?: string | null): string {
  if (!href) return "";
  const path = href.split("#")[0].split("?")[0];
  const parts = path.split("/");
  return parts[parts.length - 1];
}

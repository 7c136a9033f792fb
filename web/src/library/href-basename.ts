// The last path segment of a chapter reference, without fragment and query; chapter hrefs
// from different sources are compared by it.
export function hrefBasename(href?: string | null): string {
  if (!href) return "";
  const [beforeHash = ""] = href.split("#");
  const [path = ""] = beforeHash.split("?");
  return path.split("/").at(-1) ?? "";
}

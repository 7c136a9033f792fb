// Where an image of a page comes from: an outside address shown as it is, or a file of the
// knowledge base named relative to the page (or to the root with a leading "/").
export type ImageSource =
  { kind: "external"; url: string } | { kind: "local"; path: string } | { kind: "invalid" };

const EXTERNAL = /^(?:[A-Za-z][A-Za-z0-9+.-]*:|\/\/)/;

export function resolveImageSource(src: string, pageRel: string): ImageSource {
  const source = src.trim();
  if (source === "") return { kind: "invalid" };
  if (EXTERNAL.test(source)) return { kind: "external", url: source };
  const segments = source.startsWith("/") ? [] : pageRel.split("/").slice(0, -1);
  for (const segment of source.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (segments.length === 0) return { kind: "invalid" };
      segments.pop();
    } else segments.push(segment);
  }
  return segments.length ? { kind: "local", path: segments.join("/") } : { kind: "invalid" };
}

// Pages of a fixed-layout book are drawn at the size their viewport declares and scaled as
// one picture into the page area: as large as fits both its width and its height, centred.
// epub.js scales them to its own measure, pinned to the top left, and takes no size from a
// page that declares none.

export interface PageSize {
  width: number;
  height: number;
}

// The size a page declares in its viewport ("width=600, height=800"); null without one.
export function declaredPageSize(doc: Document): PageSize | null {
  const content = doc.querySelector('meta[name="viewport"]')?.getAttribute("content") ?? "";
  const value = (name: string) => {
    const match = new RegExp(`(?:^|[,;\\s])${name}\\s*=\\s*([\\d.]+)`, "i").exec(content);
    return match ? parseFloat(match[1]!) : NaN;
  };
  const width = value("width");
  const height = value("height");
  return width > 0 && height > 0 ? { width, height } : null;
}

// The scale and offsets that put a page of one size into an area of another.
export function fitPage(page: PageSize, area: PageSize): { scale: number; x: number; y: number } {
  const scale = Math.min(area.width / page.width, area.height / page.height);
  return {
    scale,
    x: (area.width - page.width * scale) / 2,
    y: (area.height - page.height * scale) / 2,
  };
}

// Scales a page's body (which epub.js scales too) into an area of its frame. A page that
// declares no size is taken at the size it is drawn at.
export function fitFixedPage(doc: Document, area: PageSize): void {
  const root = doc.documentElement;
  const page = declaredPageSize(doc) ?? {
    width: Math.max(root.scrollWidth, 1),
    height: Math.max(root.scrollHeight, 1),
  };
  const { scale, x, y } = fitPage(page, area);
  const style = (doc.body ?? root).style;
  style.setProperty("width", `${page.width}px`);
  style.setProperty("height", `${page.height}px`);
  style.setProperty("overflow", "hidden");
  style.setProperty("margin", "0");
  style.setProperty("transform-origin", "0 0");
  style.setProperty("transform", `translate(${x}px, ${y}px) scale(${scale})`);
  // The root's background is drawn on the whole frame, outside the transform.
  style.setProperty("background-size", `${page.width * scale}px ${page.height * scale}px`);
  style.setProperty("background-position", `${x}px ${y}px`);
}

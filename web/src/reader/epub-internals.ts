// What epub.js offers beyond its published types, and the frames it shows the book's
// sections in, measured against the reader's container.
import type { Book, Contents, Rendition } from "epubjs";

export interface LayoutInternals {
  format(contents: Contents, ...rest: unknown[]): unknown;
  columnWidth?: number;
  height?: number;
}
interface ManagerInternals {
  _stageSize?: unknown;
  layout?: LayoutInternals;
  settings?: { axis?: string; direction?: string };
  views?: {
    first(): (ViewOfSection & { section?: { href?: string; index?: number } }) | undefined;
  };
}
interface RenditionInternals {
  manager?: ManagerInternals;
}
export interface ViewOfSection {
  contents?: Contents;
  iframe?: HTMLIFrameElement;
}
// The package's rendering properties, which epub.js reads but does not type.
interface PackageRendering {
  direction?: string | null;
  layout?: string;
}
export interface RenderedSection {
  href?: string;
}
export interface RelocatedLocation {
  start?: { cfi?: string; href?: string; percentage?: number; index?: number };
  end?: { cfi?: string };
  atStart?: boolean;
  atEnd?: boolean;
}

export const managerOf = (rendition: Rendition) =>
  (rendition as unknown as RenditionInternals).manager;

export const packageMetadata = (book: Book) =>
  (book.packaging?.metadata ?? {}) as unknown as PackageRendering;

export const shownContents = (rendition: Rendition) =>
  rendition.getContents() as unknown as Contents[];

// The section of the first view shown.
export const shownSection = (rendition: Rendition) => managerOf(rendition)?.views?.first()?.section;

export const nextFrame = () =>
  new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

// The frame in the container that shows a document.
export function frameIn(container: Element | null, doc: Document | null | undefined) {
  if (!container || !doc) return null;
  return [...container.querySelectorAll("iframe")].find((f) => f.contentDocument === doc) ?? null;
}

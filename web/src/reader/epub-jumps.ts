// Jumps to a place of the book: the target of a link or of the contents, brought onto the page
// shown once the page is measured whole.
import type { Rendition } from "epubjs";
import { frameIn, nextFrame, shownContents } from "./epub-internals";

// A place the rendition cannot show leaves it on the page it shows.
export const stayOnPage = () => {};

const MEASURE_FRAMES = 11;

// The rendition and its container as they are at each step: a jump spans frames.
export interface JumpRefs {
  renditionRef: { readonly current: Rendition | null };
  containerRef: { readonly current: HTMLElement | null };
}

// epub.js may scroll to a target before its section's frame has grown to all its pages; the
// page then stands between two pages until the frame has grown and the page is shown again.
// Positions are measured on whole pages only.
function onWholePage(container: HTMLElement | null): boolean {
  const stage = container?.querySelector<HTMLElement>(".epub-container");
  const width = container?.clientWidth ?? 0;
  if (!stage || !width) return true;
  const pages = stage.scrollLeft / width;
  return Math.abs(pages - Math.round(pages)) * width <= 1;
}

// Shows a link's target; a target inside a section is then brought onto the page shown.
export async function jumpToAnchor({ renditionRef, containerRef }: JumpRefs, href: string) {
  const rendition = renditionRef.current;
  if (!rendition) return;
  await rendition.display(href).catch(stayOnPage);
  const hash = href.indexOf("#");
  if (hash < 0) return;
  let id = href.slice(hash + 1);
  try {
    id = decodeURIComponent(id);
  } catch {
    // a fragment that is not percent-encoded text is used as it is
  }
  for (let frame = 0; frame < MEASURE_FRAMES; frame++) {
    await nextFrame();
    const el = containerRef.current;
    const shown = shownContents(rendition);
    const target = id
      ? (shown.map((c) => c.document?.getElementById(id)).find((e) => e) ?? null)
      : null;
    if (!el || !el.clientWidth || !target) break;
    if (!onWholePage(el)) continue;
    const left =
      (frameIn(el, target.ownerDocument)?.getBoundingClientRect().left ?? 0) -
      el.getBoundingClientRect().left +
      target.getBoundingClientRect().left;
    if (left >= el.clientWidth - 1) await rendition.next().catch(stayOnPage);
    else if (left < -1) await rendition.prev().catch(stayOnPage);
    break;
  }
  await nextFrame();
}

// Bringing a paragraph of the article view where it is asked for, over as many frames as its
// layout takes: rows still being measured, formulas and fonts still being drawn move it
// meanwhile. The reader scrolling first ends a placement, unplaced.
import { takesTyping } from "./reader-keyboard";

// The reader's own ways of scrolling the view; a placement gives way to them.
const SCROLL_INPUTS = ["wheel", "touchstart", "pointerdown"] as const;
const SCROLL_KEYS = new Set([
  "ArrowUp",
  "ArrowDown",
  "ArrowLeft",
  "ArrowRight",
  "PageUp",
  "PageDown",
  "Home",
  "End",
  " ",
]);

export interface Placement {
  // The paragraph's element, once it is drawn.
  find(): HTMLElement | null;
  // Scrolls towards where the paragraph will be drawn, while it is not.
  aim?(): void;
  how: "top" | "centre";
  // Whether it got there: false when the reader scrolled first.
  done(landed: boolean): void;
}

// Answers a stop that ends the placement without calling done.
export function placeParagraph(area: HTMLElement, { find, aim, how, done }: Placement): () => void {
  let frame = 0;
  // Frames in a row that the paragraph stood where it was put.
  let still = 0;
  const onInput = () => end(false);
  const onKey = (e: KeyboardEvent) => {
    if (SCROLL_KEYS.has(e.key) && !takesTyping(e.target)) end(false);
  };
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const type of SCROLL_INPUTS) area.removeEventListener(type, onInput, true);
    window.removeEventListener("keydown", onKey, true);
  };
  const end = (landed: boolean) => {
    stop();
    done(landed);
  };
  const step = () => {
    const el = find();
    if (!el) {
      still = 0;
      aim?.();
    } else if (how === "centre") {
      el.scrollIntoView({ behavior: "smooth", block: "center" });
      end(true);
      return;
    } else {
      const before = area.scrollTop;
      const delta = el.getBoundingClientRect().top - area.getBoundingClientRect().top;
      if (Math.abs(delta) >= 1) area.scrollTop = before + delta;
      // At the top, or as near as the end of the scroll range lets it come.
      still = Math.abs(area.scrollTop - before) < 1 ? still + 1 : 0;
      if (still >= 2) {
        end(true);
        return;
      }
    }
    frame = requestAnimationFrame(step);
  };
  for (const type of SCROLL_INPUTS)
    area.addEventListener(type, onInput, { capture: true, passive: true });
  window.addEventListener("keydown", onKey, true);
  if (!find()) aim?.();
  frame = requestAnimationFrame(step);
  return stop;
}

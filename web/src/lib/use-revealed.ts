// How many items of a long list to draw so far: a few more each frame until all are drawn, so
// that a list of hundreds appears without holding the window up. Each frame's slice is sized
// by what drawing the last one cost, aiming at SLICE_MS of rendering per frame (the rest of
// the frame is the page's layout and paint), and never smaller than MIN_STEP nor than half
// of what is drawn already: every frame also lays out what is drawn, so on a busy machine
// small slices of a long list made filling it take many times longer than drawing it at
// once. What was drawn stays drawn; items added later follow in the next frames.
import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";

const FIRST = 16;
const MIN_STEP = 16;
const MAX_STEP = 512;
const SLICE_MS = 40;

export function useRevealed(total: number): number {
  const [revealed, setRevealed] = useState(FIRST);
  const step = useRef(FIRST);
  useEffect(() => {
    if (revealed >= total) return;
    const frame = requestAnimationFrame(() => {
      const asked = step.current;
      const started = performance.now();
      // Drawn within this frame, so that the time measured is this slice's alone.
      flushSync(() => setRevealed((n) => n + asked));
      const spent = Math.max(1, performance.now() - started);
      const fitting = Math.round((asked * SLICE_MS) / spent);
      step.current = Math.max(
        MIN_STEP,
        Math.ceil((revealed + asked) / 2),
        Math.min(MAX_STEP, fitting),
      );
    });
    return () => cancelAnimationFrame(frame);
  }, [revealed, total]);
  return revealed;
}

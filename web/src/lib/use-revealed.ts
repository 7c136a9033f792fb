// How many items of a long list to draw so far: a few more each frame until all are drawn, so
// that a list of hundreds appears without holding the window up. The step follows the
// frames: it halves after a slow frame and doubles after a quick one. What was drawn stays
// drawn; items added later follow in the next frames.
import { useEffect, useRef, useState } from "react";

const FIRST = 8;
const MAX_STEP = 256;
const SLOW_FRAME_MS = 50;
const QUICK_FRAME_MS = 25;

export function useRevealed(total: number): number {
  const [revealed, setRevealed] = useState(FIRST);
  const step = useRef(FIRST);
  const lastFrame = useRef<number | null>(null);
  useEffect(() => {
    if (revealed >= total) {
      lastFrame.current = null;
      return;
    }
    const frame = requestAnimationFrame((now) => {
      const last = lastFrame.current;
      lastFrame.current = now;
      if (last !== null) {
        const gap = now - last;
        if (gap > SLOW_FRAME_MS) step.current = Math.max(1, Math.floor(step.current / 2));
        else if (gap < QUICK_FRAME_MS) step.current = Math.min(MAX_STEP, step.current * 2);
      }
      setRevealed((n) => n + step.current);
    });
    return () => cancelAnimationFrame(frame);
  }, [revealed, total]);
  return revealed;
}

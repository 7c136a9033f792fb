// A hidden list measures as nothing; the virtualizer keeps the view it had, so the rows
// drawn before are the rows shown again.
import { observeElementRect } from "@tanstack/react-virtual";

export const keepRectWhileHidden: typeof observeElementRect = (instance, cb) =>
  observeElementRect(instance, (rect) => {
    if (rect.width > 0 || rect.height > 0) cb(rect);
  });

// A display formula inserted from the "/" menu opens straight into its source input: the
// menu notes the time, and the first formula view drawn within a second takes the note.
const OPEN_WINDOW_MS = 1000;

let insertedAt: number | null = null;

export function noteMathBlockInserted(now = Date.now()): void {
  insertedAt = now;
}

export function takeMathBlockOpen(now = Date.now()): boolean {
  if (insertedAt === null || now - insertedAt > OPEN_WINDOW_MS) return false;
  insertedAt = null;
  return true;
}

// The order a PDF's pages are drawn in. pdf.js's worker answers one request after another,
// so pages drawn all at once hold back the one in view: here one job runs at a time, every
// page's picture before any text layer, and among those the page nearest the one read first.
export const PICTURE = 0;
export const TEXT = 1;

interface Job {
  page: number;
  stage: typeof PICTURE | typeof TEXT;
  run: () => Promise<void>;
}

export class DrawQueue {
  private focus = 1;
  private pending: Job[] = [];
  private running = false;

  // The page being read; pending jobs are taken in order of distance from it.
  setFocus(page: number): void {
    this.focus = page;
  }

  // Queues a job; the answer takes it back if it has not started (a started job ends itself).
  add(page: number, stage: Job["stage"], run: () => Promise<void>): () => void {
    const job = { page, stage, run };
    this.pending.push(job);
    queueMicrotask(() => this.pump());
    return () => {
      const i = this.pending.indexOf(job);
      if (i >= 0) this.pending.splice(i, 1);
    };
  }

  // Pictures before text layers; then by distance, at an equal one the earlier page.
  private rank(job: Job): number {
    const distance = Math.abs(job.page - this.focus);
    return job.stage * 1e9 + distance * 2 + (job.page > this.focus ? 1 : 0);
  }

  private next(): Job | undefined {
    let best: Job | undefined;
    for (const job of this.pending) if (!best || this.rank(job) < this.rank(best)) best = job;
    if (best) this.pending.splice(this.pending.indexOf(best), 1);
    return best;
  }

  private pump(): void {
    if (this.running) return;
    const job = this.next();
    if (!job) return;
    this.running = true;
    // A job reports its own failures; the queue only moves on.
    void job
      .run()
      .catch(() => {})
      .finally(() => {
        this.running = false;
        this.pump();
      });
  }
}

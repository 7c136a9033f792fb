// The order a PDF's pages are drawn in. pdf.js's worker answers one request after another,
// so pages drawn all at once hold back the one in view: here one job runs at a time, every
// page's picture before any text layer, and among those the page nearest the one read first.
export const PICTURE = 0;
export const TEXT = 1;

// A running job this many pages or fewer from the focus is let finish; one farther away
// gives way to a job this near, so that a jump does not wait on a page left behind.
const NEAR = 5;

interface Job {
  page: number;
  stage: typeof PICTURE | typeof TEXT;
  // The signal aborts when the job gives way; it is queued again and later runs anew.
  run: (signal: AbortSignal) => Promise<void>;
}

export class DrawQueue {
  private focus = 1;
  private pending: Job[] = [];
  private running: { job: Job; controller: AbortController } | null = null;

  // The page being read; pending jobs are taken in order of distance from it.
  setFocus(page: number): void {
    this.focus = page;
    this.pump();
  }

  // Queues a job; the answer takes it back if it is waiting (a started job ends itself).
  add(page: number, stage: Job["stage"], run: Job["run"]): () => void {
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

  private best(): Job | undefined {
    let best: Job | undefined;
    for (const job of this.pending) if (!best || this.rank(job) < this.rank(best)) best = job;
    return best;
  }

  private pump(): void {
    let best = this.best();
    if (!best) return;
    if (this.running) {
      const { job, controller } = this.running;
      const near = (j: Job) => Math.abs(j.page - this.focus) <= NEAR;
      if (near(job) || !near(best) || this.rank(best) >= this.rank(job)) return;
      // The far job stops where it is and waits its turn again; its end is no longer awaited.
      this.running = null;
      controller.abort();
      this.pending.push(job);
      best = this.best() ?? job;
    }
    this.pending.splice(this.pending.indexOf(best), 1);
    const running = { job: best, controller: new AbortController() };
    this.running = running;
    // A job reports its own failures; the queue only moves on.
    void best
      .run(running.controller.signal)
      .catch(() => {})
      .finally(() => {
        if (this.running !== running) return;
        this.running = null;
        this.pump();
      });
  }
}

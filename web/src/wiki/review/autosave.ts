// Saving an editor's text: 800 ms after the last change, without a commit; the commit
// follows 6 s after the last save, so a burst of typing makes one commit. A file that
// changed on disk since this editor read it is never overwritten: the draft stays pending
// and the save reports failure.
import { logFailure } from "@/lib/log-failure";
import { commitWiki, readWikiFile, writeWikiFile } from "../wiki-folder";
import { writeAndRecord } from "./page-records";

export type SaveState = "saved" | "pending" | "saving" | "error";

export const AUTOSAVE_DELAY_MS = 800;
export const AUTOSAVE_COMMIT_DELAY_MS = 6000;

interface PageText {
  root: string;
  rel: string;
  text: string;
}

export interface AutosaveInput {
  root: string | null;
  rel: string;
  text: string;
  // The text the page holds on disk as far as the editor knows: saved or loaded.
  baseline: string;
  // The file's text as the editor read it, when that differs from the baseline (a page
  // converted on opening); the baseline otherwise.
  diskText?: string;
  enabled: boolean;
  paused: boolean;
}

export class SaveConflictError extends Error {
  constructor(rel: string) {
    super(`${rel} 已在磁盘上被修改，未覆盖`);
  }
}

const pageKey = (root: string, rel: string) => `${root}\u0000${rel}`;

const samePage = (
  a: { root: string; rel: string } | null,
  b: { root: string | null; rel: string },
) => a !== null && a.root === b.root && a.rel === b.rel;

// One editor's saves. Its owner feeds it every change of the input and shows `state`.
export class Autosaver {
  state: SaveState = "saved";
  private input: AutosaveInput | null = null;
  private pending: PageText | null = null;
  // The text each page this editor showed holds on disk, as far as it knows.
  private onDisk = new Map<string, string>();
  private inFlight: Promise<void> | null = null;
  private toCommit: { root: string; rel: string } | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private commitTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly onState: (state: SaveState) => void,
    private readonly onSaved: (text: string) => void,
  ) {}

  private setState(state: SaveState) {
    if (this.state === state) return;
    this.state = state;
    this.onState(state);
  }

  update(input: AutosaveInput) {
    const previous = this.input;
    this.input = input;
    if (previous && (previous.root !== input.root || previous.rel !== input.rel)) {
      void this.flush();
      this.setState("saved");
    }
    if (input.root !== null) {
      const key = pageKey(input.root, input.rel);
      if (
        !previous ||
        !this.onDisk.has(key) ||
        previous.baseline !== input.baseline ||
        previous.diskText !== input.diskText
      )
        this.onDisk.set(key, input.diskText ?? input.baseline);
    }
    if (!input.enabled || input.root === null) return;
    if (input.text === input.baseline) {
      // Typed back to what is saved: the older draft must not be written.
      if (samePage(this.pending, input)) {
        this.pending = null;
        this.stopSaveTimer();
        if (!this.inFlight) this.setState("saved");
      }
      return;
    }
    this.pending = { root: input.root, rel: input.rel, text: input.text };
    if (!this.inFlight) this.setState("pending");
    if (input.paused) return;
    this.stopSaveTimer();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      void this.save();
    }, AUTOSAVE_DELAY_MS);
  }

  private stopSaveTimer() {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  private async save(): Promise<void> {
    while (this.inFlight) await this.inFlight;
    const job = this.pending;
    if (!job) return;
    this.pending = null;
    const shown = () => this.input !== null && samePage(job, this.input);
    if (shown()) this.setState("saving");
    const run = this.write(job).then(
      () => {
        if (shown()) {
          this.onSaved(job.text);
          this.setState(this.pending ? "pending" : "saved");
        }
        this.toCommit = { root: job.root, rel: job.rel };
        if (this.commitTimer !== null) clearTimeout(this.commitTimer);
        this.commitTimer = setTimeout(() => void this.commit(), AUTOSAVE_COMMIT_DELAY_MS);
      },
      (e: unknown) => {
        console.warn("[autosave] save failed", job.rel, e);
        if (!this.pending) this.pending = job;
        if (shown()) this.setState("error");
      },
    );
    this.inFlight = run;
    try {
      await run;
    } finally {
      this.inFlight = null;
    }
  }

  private async write(job: PageText) {
    const known = this.onDisk.get(pageKey(job.root, job.rel)) ?? null;
    const now = await readWikiFile(job.root, job.rel).catch(() => null);
    if (now !== null && known !== null && now !== known && now !== job.text)
      throw new SaveConflictError(job.rel);
    await writeAndRecord(job.root, job.rel, job.text, () =>
      writeWikiFile(job.root, job.rel, job.text, { commit: false }),
    );
    this.onDisk.set(pageKey(job.root, job.rel), job.text);
  }

  private async commit() {
    if (this.commitTimer !== null) clearTimeout(this.commitTimer);
    this.commitTimer = null;
    const target = this.toCommit;
    this.toCommit = null;
    // The text is saved; a commit that fails leaves it for the next one.
    if (target) await commitWiki(target.root, target.rel).catch(logFailure("[autosave]", "commit"));
  }

  // Saves and commits now; true when nothing is left unsaved.
  async flush(): Promise<boolean> {
    this.stopSaveTimer();
    await this.save();
    await this.commit();
    return this.pending === null;
  }
}

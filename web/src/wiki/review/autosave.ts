// Saving an editor's text: 800 ms after the last change, without a commit; the commit
// follows 6 s after the last save, so a burst of typing makes one commit. An editor may only
// announce a change and hand its text over when the save is due, so that a long page is
// written out once per save rather than at every keystroke. Only a user's edit makes a
// save: a text equal to the page as read or saved is never written. A save writes
// only while the file still holds the text this editor last saw (checked by the native
// side in one step with the write). When it changed on disk meanwhile, the user's text and
// the outside one are merged by blocks; where both changed the same blocks the file keeps
// the outside version and the user's is kept as the review snapshot, so the review offers
// both and nothing typed is lost.
import { errorText } from "@/lib/error-text";
import { logFailure } from "@/lib/log-failure";
import { commitWiki, readWikiFile, writeWikiFile } from "../wiki-folder";
import { contentHash } from "./content-hash";
import { mergeBlocks } from "./merge-blocks";
import { saveReviewSnapshot, writeAndRecord } from "./page-records";

export type SaveState = "saved" | "pending" | "saving" | "error";

export const AUTOSAVE_DELAY_MS = 800;
export const AUTOSAVE_COMMIT_DELAY_MS = 6000;

interface PageText {
  root: string;
  rel: string;
  text: string;
  reviewsOutsideEdits: boolean;
}

// What became of a save that found the file changed on disk.
export interface MergedSave {
  // The text now on disk: the outside text with the user's changes merged in.
  text: string;
  // Both changed the same blocks: the user's version waits in the review snapshot.
  overlaps: boolean;
  // The review snapshot stored with the merge, if any.
  snapshot: string | null;
}

// After this many outside writes in a row during one save, the save reports failure.
const MERGE_ATTEMPTS = 3;

export const isChangedOnDisk = (error: unknown) => errorText(error).includes("CHANGED_ON_DISK");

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
  // False while the user has not edited the page since it was read: nothing is saved then,
  // whatever the text (a page converted on opening included).
  edited?: boolean;
  paused: boolean;
  // Whether outside edits of the page wait for the user's review (a reviewed page): the
  // user's text then becomes the snapshot whenever a save merges an outside change.
  reviewsOutsideEdits?: boolean;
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
  // The job being written: a text equal to it is not pending again.
  private writing: PageText | null = null;
  // A change announced (`changed`) whose text has not been fed or taken yet.
  private unfed = false;
  private toCommit: { root: string; rel: string } | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private commitTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly onState: (state: SaveState) => void,
    private readonly onSaved: (text: string) => void,
    private readonly hooks: {
      // A save merged an outside change: the view now shows the merged text as its own.
      onMerged(merged: MergedSave): void;
      // The editor's newest text, taken synchronously (null: nothing newer than fed).
      takeLatest?(): string | null;
    },
  ) {}

  // The newest text typed on the job's page since the job was taken, if any.
  private newerThan(job: PageText): string | null {
    const shown = this.input !== null && samePage(job, this.input);
    if (shown) this.unfed = false;
    const latest = shown ? (this.hooks.takeLatest?.() ?? null) : null;
    const pending = samePage(this.pending, job) ? this.pending!.text : null;
    const newest = latest ?? pending;
    if (samePage(this.pending, job)) this.pending = null;
    return newest !== null && newest !== job.text ? newest : null;
  }

  private setState(state: SaveState) {
    if (this.state === state) return;
    this.state = state;
    this.onState(state);
  }

  update(input: AutosaveInput) {
    const previous = this.input;
    this.input = input;
    if (previous && (previous.root !== input.root || previous.rel !== input.rel)) {
      // What the page left had announced is its owner's to hand over before this.
      this.unfed = false;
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
    if (!input.enabled || input.root === null || input.edited === false) return;
    const beingWritten =
      this.writing !== null && samePage(this.writing, input) && this.writing.text === input.text;
    if (input.text === input.baseline || beingWritten) {
      // Typed back to what is saved (or being saved): the older draft must not be written.
      if (samePage(this.pending, input)) {
        this.pending = null;
        if (!this.unfed) {
          this.stopSaveTimer();
          if (!this.inFlight) this.setState("saved");
        }
      }
      // An announced change waits for no menu any more.
      if (this.unfed && !input.paused && this.saveTimer === null) this.startSaveTimer();
      return;
    }
    this.pending = {
      root: input.root,
      rel: input.rel,
      text: input.text,
      reviewsOutsideEdits: input.reviewsOutsideEdits ?? false,
    };
    if (!this.inFlight) this.setState("pending");
    if (!input.paused) this.startSaveTimer();
  }

  // Nothing typed waits to be handed over, to be saved or to land: only then may a read of
  // the page from disk replace what its view shows.
  quiet(): boolean {
    return !this.unfed && this.pending === null && this.inFlight === null && this.state === "saved";
  }

  // The owner's editor changed the text and hands it over only when asked (takeLatest): the
  // page is pending, and its save is due 800 ms from now unless a menu holds it.
  changed() {
    const input = this.input;
    if (!input || !input.enabled || input.root === null) return;
    this.unfed = true;
    if (!this.inFlight) this.setState("pending");
    if (!input.paused) this.startSaveTimer();
  }

  // Feeds the owner's newest text, taken from it now, as the user's edit.
  takeLatest() {
    const unfed = this.unfed;
    this.unfed = false;
    const newer = this.hooks.takeLatest?.() ?? null;
    const input = this.input;
    if (input && newer !== null && newer !== input.text)
      this.update({ ...input, text: newer, edited: true });
    // An announced change that ends where the page was (typed and undone) leaves nothing.
    else if (unfed && !this.pending && !this.inFlight) this.setState("saved");
  }

  private startSaveTimer() {
    this.stopSaveTimer();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      this.takeLatest();
      this.stopSaveTimer();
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
    this.writing = job;
    const run = this.write(job).then(
      (merged) => {
        if (shown()) {
          if (merged) this.hooks.onMerged(merged);
          else this.onSaved(job.text);
          this.setState(this.pending || this.unfed ? "pending" : "saved");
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
      this.writing = null;
    }
  }

  // Writes the job when the file still holds what this editor last saw; else merges.
  private async write(job: PageText): Promise<MergedSave | null> {
    const key = pageKey(job.root, job.rel);
    const seen = this.onDisk.get(key);
    if (seen === undefined) throw new Error(`${job.rel} 未读入，不能保存`);
    try {
      await this.writeIfStill(job, job.text, seen);
      this.onDisk.set(key, job.text);
      return null;
    } catch (error) {
      if (!isChangedOnDisk(error)) throw error;
    }
    // What this save wrote last: on disk again, it is no outside text.
    let written: string | null = null;
    let outside = "";
    for (let attempt = 0; ;) {
      const disk = await readWikiFile(job.root, job.rel);
      if (disk !== written) outside = disk;
      // The text the user started from is the last one both sides share.
      const merge = mergeBlocks(seen, job.text, outside);
      // What the file will not hold is made durable first.
      const snapshot = job.reviewsOutsideEdits ? job.text : merge.overlaps ? merge.mineFirst : null;
      if (snapshot !== null) await saveReviewSnapshot(job.root, job.rel, snapshot, Date.now());
      try {
        if (merge.theirsFirst !== disk) {
          await this.writeIfStill(job, merge.theirsFirst, disk);
          written = merge.theirsFirst;
        }
      } catch (error) {
        if (!isChangedOnDisk(error) || ++attempt >= MERGE_ATTEMPTS) throw error;
        continue;
      }
      // Typed while this merged: merged again from the same shared text (a failure from here
      // on keeps the newest text pending, still to merge from that text).
      const newer = this.newerThan(job);
      if (newer !== null) {
        job.text = newer;
        continue;
      }
      this.onDisk.set(key, merge.theirsFirst);
      return { text: merge.theirsFirst, overlaps: merge.overlaps, snapshot };
    }
  }

  private async writeIfStill(job: PageText, text: string, seen: string) {
    const expectedHash = await contentHash(seen);
    await writeAndRecord(job.root, job.rel, text, () =>
      writeWikiFile(job.root, job.rel, text, { commit: false, expectedHash }),
    );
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
    return this.pending === null && !this.unfed;
  }
}

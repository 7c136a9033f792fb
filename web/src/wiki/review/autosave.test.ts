import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const disk = vi.hoisted(() => ({
  files: {} as Record<string, string>,
  writes: [] as string[],
  commits: 0,
  failWrites: false,
  writeGate: null as Promise<void> | null,
}));

vi.mock("../wiki-folder", () => ({
  readWikiFile: async (_root: string, rel: string) => {
    if (!(rel in disk.files)) throw new Error("missing");
    return disk.files[rel];
  },
  writeWikiFile: async (
    _root: string,
    rel: string,
    text: string,
    options: { commit?: boolean },
  ) => {
    expect(options.commit).toBe(false);
    if (disk.writeGate) await disk.writeGate;
    if (disk.failWrites) throw new Error("写入失败");
    disk.files[rel] = text;
    disk.writes.push(text);
  },
  commitWiki: async () => {
    disk.commits++;
  },
}));

// Recording the edit is the page records' own business (tested with them).
vi.mock("./page-records", () => ({
  writeAndRecord: (_root: string, _rel: string, _text: string, write: () => Promise<void>) =>
    write(),
}));

const { Autosaver, AUTOSAVE_DELAY_MS, AUTOSAVE_COMMIT_DELAY_MS } = await import("./autosave");

function editor(initial = "A") {
  disk.files["a.md"] = initial;
  const states: string[] = [];
  const saved: string[] = [];
  const saver = new Autosaver(
    (s) => states.push(s),
    (t) => saved.push(t),
  );
  let baseline = initial;
  const type = (text: string, rel = "a.md") =>
    saver.update({ root: "/kb", rel, text, baseline, enabled: true, paused: false });
  // The editor takes each saved text as its new baseline, as a page view does.
  const follow = () => (baseline = saved.at(-1) ?? baseline);
  return { saver, states, saved, type, follow };
}

beforeEach(() => {
  vi.useFakeTimers();
  disk.files = {};
  disk.writes = [];
  disk.commits = 0;
  disk.failWrites = false;
  disk.writeGate = null;
});

afterEach(() => vi.useRealTimers());

describe("autosave", () => {
  it("saves once 800 ms after a burst of typing and commits once 6 s later", async () => {
    const { type, states, saved } = editor();
    for (let i = 1; i <= 10; i++) {
      type(`A${i}`);
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(disk.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 500);
    expect(disk.writes).toEqual(["A10"]);
    expect(saved).toEqual(["A10"]);
    expect(states).toEqual(["pending", "saving", "saved"]);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_COMMIT_DELAY_MS - 1);
    expect(disk.commits).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.commits).toBe(1);
  });

  it("saves and commits at once when the page changes", async () => {
    const { type } = editor();
    type("B");
    disk.files["b.md"] = "other";
    type("other", "b.md");
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.files["a.md"]).toBe("B");
    expect(disk.commits).toBe(1);
  });

  it("still refuses to overwrite the page it left when that changed on disk", async () => {
    const { type } = editor();
    type("B");
    disk.files["a.md"] = "theirs";
    disk.files["b.md"] = "other";
    type("other", "b.md");
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.files["a.md"]).toBe("theirs");
    expect(disk.writes).toEqual([]);
  });

  it("keeps a failed save pending, reports it, and retries with the latest text", async () => {
    const { saver, type } = editor();
    disk.failWrites = true;
    type("B");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(saver.state).toBe("error");
    expect(await saver.flush()).toBe(false);
    disk.failWrites = false;
    type("C");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(disk.writes).toEqual(["C"]);
    expect(saver.state).toBe("saved");
  });

  it("never overwrites a file changed on disk since it was read, and keeps the draft", async () => {
    const { saver, type } = editor();
    type("mine");
    disk.files["a.md"] = "theirs";
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(disk.files["a.md"]).toBe("theirs");
    expect(saver.state).toBe("error");
    expect(await saver.flush()).toBe(false);
    expect(disk.writes).toEqual([]);
  });

  it("saves the latest text after the save in flight, and never two at once", async () => {
    const { saver, type, follow } = editor();
    let open!: () => void;
    disk.writeGate = new Promise((r) => (open = r));
    type("B");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    type("C");
    type("D");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(saver.state).toBe("saving");
    disk.writeGate = null;
    open();
    await vi.advanceTimersByTimeAsync(0);
    follow();
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.writes).toEqual(["B", "D"]);
    expect(saver.state).toBe("saved");
  });

  it("drops an older draft when the text is typed back to what is saved", async () => {
    const { saver, type } = editor();
    type("B");
    type("A");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(disk.writes).toEqual([]);
    expect(saver.state).toBe("saved");
  });
});

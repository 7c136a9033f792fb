import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const disk = vi.hoisted(() => ({
  files: {} as Record<string, string>,
  snapshots: {} as Record<string, string>,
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
    options: { commit?: boolean; expectedHash?: string },
  ) => {
    expect(options.commit).toBe(false);
    if (disk.writeGate) await disk.writeGate;
    if (disk.failWrites) throw new Error("写入失败");
    // The native side compares and writes in one step.
    const now = disk.files[rel];
    if (now === undefined || (await contentHash(now)) !== options.expectedHash)
      throw new Error(`CHANGED_ON_DISK: ${rel} 已在磁盘上被修改，未覆盖`);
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
  saveReviewSnapshot: async (_root: string, rel: string, snapshot: string) => {
    disk.snapshots[rel] = snapshot;
  },
}));

// A stand-in fingerprint that resolves without leaving the fake clock's turn.
vi.mock("./content-hash", () => ({ contentHash: async (text: string) => `hash:${text}` }));

const { contentHash } = await import("./content-hash");
const { Autosaver, AUTOSAVE_DELAY_MS, AUTOSAVE_COMMIT_DELAY_MS } = await import("./autosave");
type MergedSave = import("./autosave").MergedSave;

function editor(
  initial = "A",
  options: { reviewed?: boolean; takeLatest?: () => string | null } = {},
) {
  disk.files["a.md"] = initial;
  const states: string[] = [];
  const saved: string[] = [];
  const merged: MergedSave[] = [];
  let baseline = initial;
  const saver = new Autosaver(
    (s) => states.push(s),
    (t) => saved.push(t),
    {
      // The view shows the merged text, as a page view rebuilds its editor.
      onMerged: (m) => {
        merged.push(m);
        baseline = m.text;
      },
      takeLatest: options.takeLatest,
    },
  );
  const type = (text: string, rel = "a.md") =>
    saver.update({
      root: "/kb",
      rel,
      text,
      baseline,
      enabled: true,
      paused: false,
      reviewsOutsideEdits: options.reviewed,
    });
  // The editor takes each saved text as its new baseline, as a page view does.
  const follow = () => (baseline = saved.at(-1) ?? baseline);
  return { saver, states, saved, merged, type, follow };
}

beforeEach(() => {
  vi.useFakeTimers();
  disk.files = {};
  disk.snapshots = {};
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

  it("merges a draft of the page it left with the outside change, keeping both", async () => {
    const { type } = editor();
    type("B");
    disk.files["a.md"] = "theirs";
    disk.files["b.md"] = "other";
    type("other", "b.md");
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.files["a.md"]).toBe("theirs");
    expect(disk.snapshots["a.md"]).toBe("B");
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

  it.each<[string, boolean, string, string, string, string | null, boolean]>([
    // name, reviewed page, typed, outside, file after, snapshot, overlaps
    [
      "different blocks: both on disk",
      false,
      "A1\n\nB\n",
      "A\n\nB\n\nC\n",
      "A1\n\nB\n\nC\n",
      null,
      false,
    ],
    [
      "the same block: the outside one on disk, the user's in the snapshot",
      false,
      "A\n\nmine\n",
      "A\n\ntheirs\n",
      "A\n\ntheirs\n",
      "A\n\nmine\n",
      true,
    ],
    [
      "a reviewed page: the outside change waits for review against the user's text",
      true,
      "A1\n\nB\n",
      "A\n\nB\n\nC\n",
      "A1\n\nB\n\nC\n",
      "A1\n\nB\n",
      false,
    ],
  ])(
    "never overwrites an outside change made while typing (%s)",
    async (_name, reviewed, typed, outside, after, snapshot, overlaps) => {
      const { saver, type, merged } = editor("A\n\nB\n", { reviewed });
      type(typed);
      disk.files["a.md"] = outside;
      await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
      expect(disk.files["a.md"]).toBe(after);
      expect(disk.snapshots["a.md"] ?? null).toBe(snapshot);
      expect(merged).toEqual([{ text: after, overlaps, snapshot }]);
      expect(saver.state).toBe("saved");
      expect(await saver.flush()).toBe(true);
    },
  );

  it("merges what was typed while a merge was under way", async () => {
    let latest: string | null = "A\n\nB more\n";
    const { type, merged } = editor("A\n\nB\n", {
      takeLatest: () => {
        const text = latest;
        latest = null;
        return text;
      },
    });
    type("A\n\nB mine\n");
    disk.files["a.md"] = "A\n\nB\n\nC\n";
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(disk.files["a.md"]).toBe("A\n\nB more\n\nC\n");
    expect(merged.map((m) => m.text)).toEqual(["A\n\nB more\n\nC\n"]);
  });

  it("writes nothing when the changed file cannot be read, and keeps the draft", async () => {
    const { saver, type } = editor();
    type("mine");
    delete disk.files["a.md"];
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(disk.writes).toEqual([]);
    expect(saver.state).toBe("error");
    expect(await saver.flush()).toBe(false);
    disk.files["a.md"] = "A";
    expect(await saver.flush()).toBe(true);
    expect(disk.files["a.md"]).toBe("mine");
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

  it("writes a page the user did not edit never, whatever its text", async () => {
    disk.files["a.md"] = "# markdown";
    const saver = new Autosaver(
      () => {},
      () => {},
      { onMerged: () => {} },
    );
    const input = {
      root: "/kb",
      rel: "a.md",
      baseline: "# markdown",
      enabled: true,
      paused: false,
    };
    // A page converted on opening differs from the file without any edit.
    saver.update({ ...input, text: '{"converted":true}', edited: false });
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(await saver.flush()).toBe(true);
    expect(disk.writes).toEqual([]);
    saver.update({ ...input, text: "# markdown typed", edited: true });
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(disk.writes).toEqual(["# markdown typed"]);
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

// The editor announces its changes and hands the text over only when the save takes it.
describe("autosave of announced changes", () => {
  function announcing(initial = "A") {
    let latest = initial;
    const taken: string[] = [];
    const made = editor(initial, {
      takeLatest: () => {
        taken.push(latest);
        return latest;
      },
    });
    made.type(initial);
    const announce = (text: string) => {
      latest = text;
      made.saver.changed();
    };
    return { ...made, announce, taken };
  }

  it("takes the text once, 800 ms after the last change, and saves it", async () => {
    const { announce, taken, states } = announcing();
    announce("AB");
    await vi.advanceTimersByTimeAsync(500);
    announce("ABC");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1);
    expect([taken, disk.writes, states]).toEqual([[], [], ["pending"]]);
    await vi.advanceTimersByTimeAsync(1);
    expect([taken, disk.writes, states]).toEqual([
      ["ABC"],
      ["ABC"],
      ["pending", "saving", "saved"],
    ]);
  });

  it("writes nothing for a change typed and undone", async () => {
    const { announce, saver } = announcing();
    announce("AB");
    announce("A");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect([disk.writes, saver.state]).toEqual([[], "saved"]);
  });

  it("waits while a menu is open and saves 800 ms after it closes", async () => {
    const { announce, saver, taken } = announcing();
    const input = { root: "/kb", rel: "a.md", text: "A", baseline: "A", enabled: true };
    saver.update({ ...input, paused: true });
    announce("A/标题");
    await vi.advanceTimersByTimeAsync(5 * AUTOSAVE_DELAY_MS);
    expect([taken, saver.state]).toEqual([[], "pending"]);
    saver.update({ ...input, paused: false });
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(disk.writes).toEqual(["A/标题"]);
  });

  it("keeps a change made during a save pending and saves it next", async () => {
    const { announce, saver, follow } = announcing();
    let open!: () => void;
    disk.writeGate = new Promise((r) => (open = r));
    announce("B");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(saver.state).toBe("saving");
    announce("BC");
    disk.writeGate = null;
    open();
    await vi.advanceTimersByTimeAsync(0);
    follow();
    expect([disk.writes, saver.state]).toEqual([["B"], "pending"]);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect([disk.writes, saver.state]).toEqual([["B", "BC"], "saved"]);
  });

  it("writes the text in flight once when its owner shows it and the write outlasts the delay", async () => {
    const { announce, saver, type, follow } = announcing();
    let open!: () => void;
    disk.writeGate = new Promise((r) => (open = r));
    announce("B");
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    type("B");
    await vi.advanceTimersByTimeAsync(2 * AUTOSAVE_DELAY_MS);
    disk.writeGate = null;
    open();
    await vi.advanceTimersByTimeAsync(0);
    follow();
    await vi.advanceTimersByTimeAsync(2 * AUTOSAVE_DELAY_MS);
    expect([disk.writes, saver.state]).toEqual([["B"], "saved"]);
  });

  it("counts an announced change as unsaved when flushed without taking it", async () => {
    const { announce, saver } = announcing();
    announce("AB");
    expect(await saver.flush()).toBe(false);
    saver.takeLatest();
    expect(await saver.flush()).toBe(true);
    expect(disk.writes).toEqual(["AB"]);
  });
});

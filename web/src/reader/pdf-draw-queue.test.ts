import { describe, expect, it } from "vitest";
import { DrawQueue, PICTURE, TEXT } from "./pdf-draw-queue";

// Jobs that record when they start and end; each ends when the test lets it.
function recorder() {
  const log: string[] = [];
  const open = new Map<string, () => void>();
  const job =
    (name: string, fail = false) =>
    () =>
      new Promise<void>((resolve, reject) => {
        log.push(`start ${name}`);
        open.set(name, () => {
          log.push(`end ${name}`);
          if (fail) reject(new Error(name));
          else resolve();
        });
      });
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  const finish = async (name: string) => {
    open.get(name)!();
    await settle();
  };
  return { log, job, settle, finish };
}

describe("DrawQueue", () => {
  it.each([
    {
      name: "pictures go before text layers, nearest the focus first",
      focus: 10,
      jobs: [
        [1, TEXT],
        [8, PICTURE],
        [12, PICTURE],
        [10, TEXT],
        [11, PICTURE],
        [10, PICTURE],
      ],
      order: ["10/0", "11/0", "8/0", "12/0", "10/1", "1/1"],
    },
    {
      name: "at an equal distance the earlier page goes first",
      focus: 5,
      jobs: [
        [6, PICTURE],
        [4, PICTURE],
      ],
      order: ["4/0", "6/0"],
    },
  ] as const)("$name", async ({ focus, jobs, order }) => {
    const queue = new DrawQueue();
    queue.setFocus(focus);
    const r = recorder();
    for (const [page, stage] of jobs) queue.add(page, stage, r.job(`${page}/${stage}`));
    await r.settle();
    for (const name of order) await r.finish(name);
    expect(r.log).toEqual(order.flatMap((n) => [`start ${n}`, `end ${n}`]));
  });

  it("runs one job at a time, reorders by a new focus and drops taken-back jobs", async () => {
    const queue = new DrawQueue();
    const r = recorder();
    queue.add(1, PICTURE, r.job("1"));
    queue.add(2, PICTURE, r.job("2", true));
    const drop3 = queue.add(3, PICTURE, r.job("3"));
    queue.add(6, PICTURE, r.job("6"));
    await r.settle();
    expect(r.log).toEqual(["start 1"]);
    // A new focus near page 1 while it draws: page 6 is next once page 1 is done; a failed
    // job does not stop the queue.
    queue.setFocus(6);
    drop3();
    await r.finish("1");
    expect(r.log.at(-1)).toBe("start 6");
    await r.finish("6");
    await r.finish("2");
    await r.settle();
    expect(r.log).toEqual(["start 1", "end 1", "start 6", "end 6", "start 2", "end 2"]);
  });

  it("a job far from a new focus gives way to a nearer one and runs again after it", async () => {
    const queue = new DrawQueue();
    const log: string[] = [];
    const ends = new Map<string, () => void>();
    // Each run of a job logs its start, and its end or its abort.
    const job = (name: string) => (signal: AbortSignal) =>
      new Promise<void>((resolve) => {
        log.push(`start ${name}`);
        signal.addEventListener("abort", () => {
          log.push(`abort ${name}`);
          resolve();
        });
        ends.set(name, () => {
          log.push(`end ${name}`);
          resolve();
        });
      });
    const settle = async () => {
      for (let i = 0; i < 5; i++) await Promise.resolve();
    };
    queue.add(2, PICTURE, job("2"));
    queue.add(3, PICTURE, job("3"));
    await settle();
    // Near pages are let finish: a focus 5 pages away keeps page 2 drawing.
    queue.setFocus(7);
    await settle();
    expect(log).toEqual(["start 2"]);
    // The jump: page 2 stops at once, and page 400, queued only after it, goes first.
    queue.setFocus(400);
    await settle();
    expect(log).toEqual(["start 2"]);
    queue.add(400, PICTURE, job("400"));
    queue.add(401, TEXT, job("401 text"));
    await settle();
    expect(log).toEqual(["start 2", "abort 2", "start 400"]);
    // A far page's text waits: a picture, even far away, goes before it.
    ends.get("400")!();
    await settle();
    expect(log.slice(3)).toEqual(["end 400", "start 3"]);
    ends.get("3")!();
    await settle();
    ends.get("2")!();
    await settle();
    expect(log.slice(5)).toEqual(["end 3", "start 2", "end 2", "start 401 text"]);
  });
});

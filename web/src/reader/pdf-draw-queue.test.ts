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
    queue.add(400, PICTURE, r.job("400"));
    await r.settle();
    expect(r.log).toEqual(["start 1"]);
    // A jump while page 1 draws: page 400 is next; a failed job does not stop the queue.
    queue.setFocus(400);
    drop3();
    await r.finish("1");
    expect(r.log.at(-1)).toBe("start 400");
    await r.finish("400");
    await r.finish("2");
    await r.settle();
    expect(r.log).toEqual(["start 1", "end 1", "start 400", "end 400", "start 2", "end 2"]);
  });
});

import { describe, expect, it } from "vitest";
import { buildCleanPrompt, buildCleanupUpdates, isSameIdxSet, type CleanupBatch } from "./cleanup";

const batch = (idxs: number[], groups: unknown[], text = (n: number) => `t${n}`): CleanupBatch => ({
  idxs,
  cleanText: new Map(idxs.map((n) => [n, text(n)])),
  groups,
});

describe("the clean-up prompt", () => {
  it("puts one empty line between the instructions and the sentences", () => {
    expect(buildCleanPrompt("0: 你好\n1: 世界")).toBe(
      [
        "下面是语音转写的逐句结果，每行格式为「序号: 文本」。",
        "只做两件事：①为每句补全标点；②把连续的句子归拢成自然段。",
        "严禁合并、拆分、增删或改写句子，序号与句子必须一一对应保持不变。",
        '返回 JSON：{"sentences":[{"idx":0,"text":"补标点后的文本"}...],"paragraphs":[[0,1],[2,3,4]]}（paragraphs 为每段包含的句子序号，序号沿用上面给出的原序号）。',
        "",
        "0: 你好",
        "1: 世界",
      ].join("\n"),
    );
  });
});

describe("whether an answer holds exactly the batch's sentences", () => {
  it.each([
    [[0, 1, 2], [2, 0, 1], true],
    [[0, 1, 2], [0, 1], false],
    [[0, 1], [0, 1, 5], false],
    [[0, 1, 2], [0, 1, 1], false],
    [[0, 1], [0, 5], false],
  ])("%j against %j: %s", (numbers, returned, same) => {
    expect(isSameIdxSet(numbers, returned)).toBe(same);
  });
});

describe("the updates of the recorded batches", () => {
  it("numbers paragraphs by position, skipping empty groups but keeping their place", () => {
    const updates = buildCleanupUpdates([
      batch([0, 1, 2, 3], [[0, 1], [], [2, 3]]),
      batch([4, 5], [[4, 5]]),
    ]);
    expect(updates.map((u) => [u.idx, u.paragraph])).toEqual([
      [0, 0],
      [1, 0],
      [2, 2],
      [3, 2],
      [4, 3],
      [5, 3],
    ]);
    expect(updates[0]!.cleanText).toBe("t0");
  });

  it("gives unnamed sentences the batch's first number and ignores strangers", () => {
    const updates = buildCleanupUpdates([
      batch([0, 1, 2], ["x", [9], [1, 0], [0]]),
      batch([3], []),
      batch([4], [[4]]),
    ]);
    // 0 is in two groups and takes the later one; 2 is in none; 9 is no sentence of the batch.
    expect(updates.map((u) => [u.idx, u.paragraph])).toEqual([
      [0, 3],
      [1, 2],
      [2, 0],
      [3, 4], // a batch without groups still takes one number
      [4, 5],
    ]);
  });

  it("leaves a sentence without text empty", () => {
    const [u] = buildCleanupUpdates([{ idxs: [7], cleanText: new Map(), groups: [[7]] }]);
    expect(u).toEqual({ idx: 7, cleanText: "", paragraph: 0 });
  });
});

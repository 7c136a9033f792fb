import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toast = vi.hoisted(() => ({ error: vi.fn(), success: vi.fn() }));
vi.mock("sonner", () => ({ toast }));

import { historyNotRecorded, historyRecorded } from "./history-gap";

describe("a change history could not record", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    toast.error.mockClear();
    toast.success.mockClear();
  });

  it("is told once, retried at growing intervals until it goes through, and its end is told", async () => {
    const reason =
      "git add: fatal: Unable to create '/kb/.git/index.lock': File exists.\n\nAnother git";
    let failures = 3;
    const retry = vi.fn(async () => {
      if (failures-- > 0) {
        historyNotRecorded("/kb", reason, retry);
        throw reason;
      }
      historyRecorded("/kb");
    });
    historyNotRecorded("/kb", reason, retry);
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.error.mock.calls[0]![1]).toEqual({
      description: "git add: fatal: Unable to create '/kb/.git/index.lock': File exists.",
    });
    for (const [seconds, calls] of [
      [1.9, 0],
      [0.1, 1],
      [4.9, 1],
      [0.1, 2],
      [15, 3],
      [30, 4],
    ] as const) {
      await vi.advanceTimersByTimeAsync(seconds * 1000);
      expect(retry).toHaveBeenCalledTimes(calls);
    }
    expect(toast.error).toHaveBeenCalledTimes(1);
    expect(toast.success).toHaveBeenCalledTimes(1);
    // Nothing further is tried, and a later commit that goes through says nothing.
    await vi.advanceTimersByTimeAsync(120_000);
    expect(retry).toHaveBeenCalledTimes(4);
    historyRecorded("/kb");
    expect(toast.success).toHaveBeenCalledTimes(1);
  });

  it("keeps each folder's gap apart", async () => {
    const first = vi.fn(async () => historyRecorded("/a"));
    const second = vi.fn(async () => {});
    historyNotRecorded("/a", "git commit: hook refused", first);
    historyNotRecorded("/b", "git init: git 调用失败", second);
    expect(toast.error).toHaveBeenCalledTimes(2);
    historyRecorded("/b");
    await vi.advanceTimersByTimeAsync(2000);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).not.toHaveBeenCalled();
  });
});

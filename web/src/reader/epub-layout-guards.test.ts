import { describe, expect, it } from "vitest";
import { createRelayouts } from "./epub-layout-guards";

// Whether a promise has settled by the time the microtasks queued before the check have run.
async function settledNow(promise: Promise<void>): Promise<boolean> {
  let settled = false;
  void promise.then(() => (settled = true));
  await Promise.resolve();
  await Promise.resolve();
  return settled;
}

describe("the new layouts under way", () => {
  it("are settled only once every layout begun has ended, each end counting once", async () => {
    const relayouts = createRelayouts();
    expect(await settledNow(relayouts.settled())).toBe(true);
    const endFirst = relayouts.begin();
    const endSecond = relayouts.begin();
    const settled = relayouts.settled();
    endFirst();
    endFirst();
    expect(relayouts.active()).toBe(true);
    expect(await settledNow(settled)).toBe(false);
    endSecond();
    expect(relayouts.active()).toBe(false);
    expect(await settledNow(settled)).toBe(true);
  });

  it("release their waiters on a reset, and a layout begun before it ends none begun after", async () => {
    const relayouts = createRelayouts();
    const endStale = relayouts.begin();
    const settled = relayouts.settled();
    relayouts.reset();
    expect(await settledNow(settled)).toBe(true);
    const endCurrent = relayouts.begin();
    endStale();
    expect(relayouts.active()).toBe(true);
    endCurrent();
    expect(relayouts.active()).toBe(false);
  });
});

import { describe, expect, it } from "vitest";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { freshPageLoad } from "../../../test/harness";

async function pageLoad() {
  await freshPageLoad();
  const store = await import("./layout-store");
  const settings = await import("@/database/settings");
  return { ...store, ...settings };
}

describe("stored map positions", { timeout: MIGRATING_TEST_TIMEOUT_MS }, () => {
  it("merges overlapping writes for two roots through one queue and prunes on request", async () => {
    const { readMapPositions, writeMapPositions, readSetting, LAYOUT_SETTING } = await pageLoad();
    expect(await readMapPositions("/kb")).toEqual({});
    const a = { x: 1, y: 2 };
    const b = { x: -3.5, y: 4 };
    // Not awaited one by one: the queue must keep every entry.
    await Promise.all([
      writeMapPositions("/kb", { "page:a": a }, [], false),
      writeMapPositions("/kb", { "page:b": b }, [], false),
      writeMapPositions("/other", { "page:a": b }, [], false),
    ]);
    expect(await readMapPositions("/kb")).toEqual({ "page:a": a, "page:b": b });
    await writeMapPositions("/kb", { "page:c": a }, ["page:b", "page:c"], true);
    expect(JSON.parse((await readSetting(LAYOUT_SETTING))!)).toEqual({
      "/kb": { "page:b": b, "page:c": a },
      "/other": { "page:a": b },
    });
  });

  it("refuses a malformed value and never overwrites it", async () => {
    const { readMapPositions, writeMapPositions, readSetting, writeSetting, LAYOUT_SETTING } =
      await pageLoad();
    for (const bad of [
      "[]",
      '{"/kb": []}',
      '{"/kb": {"page:a": {"x": 1}}}',
      "{",
      '{"/kb": {"page:a": {"x": 1, "y": "2"}}}',
    ]) {
      await writeSetting(LAYOUT_SETTING, bad);
      await expect(readMapPositions("/kb")).rejects.toThrow("地图位置数据格式错误");
      await expect(
        writeMapPositions("/kb", { "page:a": { x: 0, y: 0 } }, [], false),
      ).rejects.toThrow("地图位置数据格式错误");
      expect(await readSetting(LAYOUT_SETTING)).toBe(bad);
    }
    // A failed write does not stop the queue.
    await writeSetting(LAYOUT_SETTING, "{}");
    await writeMapPositions("/kb", { "page:a": { x: 0, y: 0 } }, [], false);
    expect(await readMapPositions("/kb")).toEqual({ "page:a": { x: 0, y: 0 } });
  });
});

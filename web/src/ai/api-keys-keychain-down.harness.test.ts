// The key accessors when the keychain cannot be reached: a harness started without a
// usable session bus, so every get_api_key / set_api_key fails for real.
import { afterEach, expect, it, vi } from "vitest";
import { freshPageLoadWithoutKeychain } from "../../test/harness";

async function pageLoadWithoutKeychain() {
  await freshPageLoadWithoutKeychain();
  const { getDatabase } = await import("@/database");
  const keys = await import("./api-keys");
  const db = await getDatabase();
  await db.execute(
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
  );
  const rows = async () =>
    db.select<{ key: string; value: string }>("SELECT key, value FROM settings ORDER BY key");
  return { db, keys, rows };
}

afterEach(() => vi.restoreAllMocks());

it("uses an older row without moving it, warns on every read, and reports a failed store", async () => {
  const { db, keys, rows } = await pageLoadWithoutKeychain();
  await db.execute("INSERT INTO settings (key, value) VALUES (?, ?)", [
    "deepseek_api_key",
    "sk-row",
  ]);
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});

  expect(await keys.getDeepSeekKey()).toBe("sk-row");
  expect(await keys.getDeepSeekKey()).toBe("sk-row");
  expect(warn).toHaveBeenCalledTimes(2);
  expect(warn.mock.calls[0]![0]).toBe("[apiKey] Keychain 读取失败（deepseek）:");
  expect(warn.mock.calls[0]![1]).toMatch(/\S/); // the keychain's own text
  expect(await rows()).toEqual([{ key: "deepseek_api_key", value: "sk-row" }]);

  // Without a row there is nothing to fall back to.
  expect(await keys.getDashScopeKey()).toBe("");
  expect(await keys.getSiliconFlowKey()).toBe("");

  // A store reports the keychain's failure, and the row stays.
  await expect(keys.setDeepSeekKey("sk-new")).rejects.toEqual(warn.mock.calls[0]![1]);
  await expect(keys.setSiliconFlowKey("")).rejects.toMatch(/\S/);
  expect(await rows()).toEqual([{ key: "deepseek_api_key", value: "sk-row" }]);
});

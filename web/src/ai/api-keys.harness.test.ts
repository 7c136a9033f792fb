// The key accessors against the real commands and the real keychain of scripts/test-env.sh
// (make web-test), checked from the outside with secret-tool.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { harness } from "../../test/harness";
import {
  clearKeychain,
  emptySettings,
  insertRow,
  lookup,
  seed,
  settingsRows,
} from "../../test/keychain";
import {
  getDashScopeKey,
  getDeepSeekKey,
  getSiliconFlowKey,
  readApiKey,
  setDeepSeekKey,
  setSiliconFlowKey,
  storeApiKey,
} from "./api-keys";

const sqlCalls = () => harness().calls.filter((c) => c.command.startsWith("plugin:sql|"));

describe.skipIf(!process.env.VANTLE_TEST_ENV_INNER)("API-key accessors", () => {
  beforeEach(async () => {
    vi.restoreAllMocks();
    clearKeychain();
    await emptySettings();
  });

  it("moves a key from its older settings row into the keychain", async () => {
    await insertRow("deepseek_api_key", "sk-legacy");
    expect(await getDeepSeekKey()).toBe("sk-legacy");
    expect(lookup("vantle", "deepseek")).toBe("sk-legacy");
    expect(await settingsRows()).toEqual({});
    expect(await getDeepSeekKey()).toBe("sk-legacy");
  });

  it("prefers the keychain and deletes a leftover row in the background", async () => {
    seed("vantle", "deepseek", "sk-keychain");
    await insertRow("deepseek_api_key", "sk-old");
    await insertRow("unrelated", "kept");
    expect(await getDeepSeekKey()).toBe("sk-keychain");
    await vi.waitFor(async () => expect(await settingsRows()).toEqual({ unrelated: "kept" }), {
      timeout: 10_000,
    });
    expect(lookup("vantle", "deepseek")).toBe("sk-keychain");
  });

  it("stores keys unchanged and deletes the older row once the keychain holds the key", async () => {
    await insertRow("tavily_api_key", "old");
    await storeApiKey("tavily", "  tv-1 ", "tavily_api_key");
    expect(lookup("vantle", "tavily")).toBe("  tv-1 ");
    expect(await settingsRows()).toEqual({});
    expect(await readApiKey("tavily", "tavily_api_key")).toBe("  tv-1 ");

    await setDeepSeekKey("sk-new");
    expect(await getDeepSeekKey()).toBe("sk-new");
  });

  it("clears a key with the empty string, older entries included", async () => {
    seed("ostrelume", "bocha", "leaked");
    expect(await readApiKey("bocha", "bocha_api_key")).toBe("leaked");
    await storeApiKey("bocha", "", "bocha_api_key");
    expect(lookup("vantle", "bocha")).toBeNull();
    expect(lookup("ostrelume", "bocha")).toBeNull();
    expect(await readApiKey("bocha", "bocha_api_key")).toBe("");
  });

  it("moves an older siliconflow-proxy row into both entries", async () => {
    await insertRow("siliconflow_proxy_token", "sf-legacy");
    expect(await getSiliconFlowKey()).toBe("sf-legacy");
    expect(lookup("vantle", "siliconflow-proxy")).toBe("sf-legacy");
    expect(lookup("vantle", "siliconflow")).toBe("sf-legacy");
    expect(await settingsRows()).toEqual({});
  });

  it("copies a siliconflow-proxy key forward and keeps it", async () => {
    seed("vantle", "siliconflow-proxy", "sf-proxy");
    expect(await getSiliconFlowKey()).toBe("sf-proxy");
    expect(lookup("vantle", "siliconflow")).toBe("sf-proxy");
    expect(lookup("vantle", "siliconflow-proxy")).toBe("sf-proxy");
  });

  it("clearing the SiliconFlow key also clears its older id, so it stays cleared", async () => {
    seed("vantle", "siliconflow", "sf-current");
    seed("vantle", "siliconflow-proxy", "sf-proxy");
    seed("ostrelume", "siliconflow-proxy", "sf-older");
    await insertRow("siliconflow_proxy_token", "sf-row");
    await setSiliconFlowKey("");
    for (const [service, account] of [
      ["vantle", "siliconflow"],
      ["vantle", "siliconflow-proxy"],
      ["ostrelume", "siliconflow-proxy"],
    ] as const)
      expect(lookup(service, account), `${service}/${account}`).toBeNull();
    expect(await settingsRows()).toEqual({});
    expect(await getSiliconFlowKey()).toBe("");

    await setSiliconFlowKey("sf-2");
    expect(await getSiliconFlowKey()).toBe("sf-2");
  });

  it("never looks at the settings table for the DashScope key", async () => {
    await insertRow("dashscope_api_key", "not-used");
    const before = sqlCalls().length;
    expect(await getDashScopeKey()).toBe("");
    seed("vantle", "dashscope", "ds-1");
    expect(await getDashScopeKey()).toBe("ds-1");
    expect(sqlCalls().length).toBe(before);
  });

  it("outside the desktop shell reads nothing and stores nothing", async () => {
    const bootstrap = window.__VANTLE_IPC__;
    delete window.__VANTLE_IPC__;
    try {
      seed("vantle", "deepseek", "sk-1");
      const before = harness().calls.length;
      expect(await getDeepSeekKey()).toBe("");
      expect(await getSiliconFlowKey()).toBe("");
      await setDeepSeekKey("sk-2");
      await setSiliconFlowKey("");
      expect(harness().calls.length).toBe(before);
      expect(lookup("vantle", "deepseek")).toBe("sk-1");
    } finally {
      window.__VANTLE_IPC__ = bootstrap;
    }
  });
});

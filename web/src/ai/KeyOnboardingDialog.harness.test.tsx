// The first-run key dialog against the real keychain.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { harness } from "../../test/harness";
import { clearKeychain, emptySettings, insertRow, seed } from "../../test/keychain";
import {
  KeyOnboardingDialog,
  keyOnboardingWanted,
  ONBOARDING_SEEN_KEY,
} from "./KeyOnboardingDialog";

const openSettings = vi.fn();
const shown = () => document.querySelector("[data-key-onboarding]") !== null;

// Mounts the dialog as a start of the front end does; it opens once both keys are missing.
async function start() {
  render(<KeyOnboardingDialog onOpenSettings={openSettings} />);
  await screen.findByText("先填两把 key");
}

describe.skipIf(!process.env.VANTLE_TEST_ENV_INNER)("the key onboarding dialog", () => {
  // The first open migrates the new file.
  beforeAll(async () => {
    await getDatabase();
  }, MIGRATING_TEST_TIMEOUT_MS);

  beforeEach(async () => {
    openSettings.mockClear();
    clearKeychain();
    await emptySettings();
    localStorage.clear();
  });
  afterEach(() => cleanup());

  it("opens without keys, and once dismissed with 稍后 never again on this device", async () => {
    await start();
    for (const text of [
      "必填",
      "可选",
      "DeepSeek",
      "硅基流动",
      "阿里云百炼",
      "Tavily",
      "博查",
      "网页搜索，中文结果更好",
    ])
      expect(screen.getAllByText(text).length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole("button", { name: "稍后" }));
    await waitFor(() => expect(shown()).toBe(false));
    expect(localStorage.getItem(ONBOARDING_SEEN_KEY)).toBe("1");
    expect(openSettings).not.toHaveBeenCalled();
    cleanup();

    const calls = harness().calls.length;
    expect(await keyOnboardingWanted()).toBe(false);
    expect(harness().calls.length).toBe(calls); // not even asked
  });

  it("去设置 dismisses and then asks for the settings dialog", async () => {
    await start();
    fireEvent.click(await screen.findByRole("button", { name: "去设置" }));
    await waitFor(() => expect(shown()).toBe(false));
    expect(localStorage.getItem(ONBOARDING_SEEN_KEY)).toBe("1");
    expect(openSettings).toHaveBeenCalledTimes(1);
  });

  it("the escape key dismisses too", async () => {
    await start();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    await waitFor(() => expect(shown()).toBe(false));
    expect(localStorage.getItem(ONBOARDING_SEEN_KEY)).toBe("1");
  });

  it.each<{ name: string; setup: () => void | Promise<void> }>([
    { name: "a DeepSeek key", setup: () => seed("vantle", "deepseek", "sk-1") },
    {
      name: "a SiliconFlow key under its older id",
      setup: () => seed("vantle", "siliconflow-proxy", "sf-1"),
    },
    {
      name: "a DeepSeek key in an older settings row",
      setup: () => insertRow("deepseek_api_key", "sk-row"),
    },
  ])("stays closed with $name and leaves the device unmarked", async ({ setup }) => {
    expect(await keyOnboardingWanted()).toBe(true);
    await setup();
    expect(await keyOnboardingWanted()).toBe(false);
    expect(localStorage.getItem(ONBOARDING_SEEN_KEY)).toBeNull();
  });
});

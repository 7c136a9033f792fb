// The translation key when the keychain cannot be reached: a harness started without a
// usable session bus, so the keychain write fails for real.
import { afterEach, expect, it, vi } from "vitest";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { freshPageLoadWithoutKeychain } from "../../test/harness";

afterEach(() => vi.restoreAllMocks());

it(
  "keeps the key in use when storing a new one fails",
  async () => {
    await freshPageLoadWithoutKeychain();
    const { translationStore } = await import("./translation-store");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    translationStore.setState({ apiKey: "sk-old" });
    await expect(translationStore.getState().setApiKey("sk-new")).rejects.toEqual(
      expect.any(String),
    );
    expect(translationStore.getState().apiKey).toBe("sk-old");
    // A read that cannot reach the keychain finds no key and leaves the one in use.
    await translationStore.getState().loadApiKey();
    expect(translationStore.getState().apiKey).toBe("sk-old");
  },
  MIGRATING_TEST_TIMEOUT_MS,
); // the read falls back to the settings table: the first open migrates

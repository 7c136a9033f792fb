// The settings dialog when the keychain cannot be reached: a harness started without a
// usable session bus, so every read and store of a key fails for real.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { freshPageLoadWithoutKeychain, harness } from "../../test/harness";

async function pageLoadWithoutKeychain() {
  await freshPageLoadWithoutKeychain();
  const { ApiKeySettingsDialog } = await import("./ApiKeySettingsDialog");
  const { setDeepSeekKey } = await import("./api-keys");
  const { Toaster } = await import("@/components/ui/sonner");
  return { ApiKeySettingsDialog, setDeepSeekKey, Toaster };
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it(
  "shows unreadable keys as empty, stores only the edited one, and reports its failure",
  async () => {
    const { ApiKeySettingsDialog, setDeepSeekKey, Toaster } = await pageLoadWithoutKeychain();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const onOpenChange = vi.fn();
    render(
      <>
        <ApiKeySettingsDialog open onOpenChange={onOpenChange} storeDeepSeekKey={setDeepSeekKey} />
        <Toaster />
      </>,
    );
    const deepSeek = () => document.getElementById("deepseek-api-key") as HTMLInputElement;
    await waitFor(() =>
      expect(
        harness().calls.filter((c) => c.command === "get_api_key").length,
      ).toBeGreaterThanOrEqual(5),
    );
    fireEvent.change(deepSeek(), { target: { value: " sk-typed " } });
    fireEvent.click(screen.getByRole("button", { name: "保存" }));

    await screen.findByText("保存失败，请查看控制台");
    expect(logged).toHaveBeenCalledWith("[ApiKeySettingsDialog] 保存失败:", expect.anything());
    // The four untouched empty fields were not stored: an unreadable key is never deleted.
    const stores = harness().calls.filter((c) => c.command === "set_api_key");
    expect(stores).toEqual([
      { command: "set_api_key", args: { provider: "deepseek", key: "sk-typed" } },
    ]);
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(deepSeek().value).toBe(" sk-typed ");
    expect(screen.getByRole("button", { name: "保存" })).toHaveProperty("disabled", false);
  },
  MIGRATING_TEST_TIMEOUT_MS,
); // the reads fall back to the settings table: the first open migrates

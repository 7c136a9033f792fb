// The settings dialog against the real keychain and settings table, checked from the
// outside with secret-tool.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { toast } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getDatabase } from "@/database";
import { MIGRATING_TEST_TIMEOUT_MS } from "@/database/testing/fixtures";
import { Toaster } from "@/components/ui/sonner";
import {
  clearKeychain,
  emptySettings,
  insertRow,
  lookup,
  seed,
  settingsRows,
} from "../../test/keychain";
import { setDeepSeekKey } from "./api-keys";
import { ApiKeySettingsDialog } from "./ApiKeySettingsDialog";

const FIELD_IDS = [
  "deepseek-api-key",
  "siliconflow-api-key",
  "dashscope-api-key",
  "tavily-api-key",
  "bocha-api-key",
];
const ACCOUNTS = ["deepseek", "siliconflow", "dashscope", "tavily", "bocha"];

const changes = vi.fn<(open: boolean) => void>();
// The DeepSeek key's owner, as the shell hands it over: it stores the key and keeps it.
const storeDeepSeekKey = vi.fn(setDeepSeekKey);

function Host() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button onClick={() => setOpen(true)}>open settings</button>
      <ApiKeySettingsDialog
        open={open}
        onOpenChange={(next) => {
          changes(next);
          setOpen(next);
        }}
        storeDeepSeekKey={storeDeepSeekKey}
      />
      <Toaster />
    </>
  );
}

const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const fieldValues = () => FIELD_IDS.map((id) => field(id).value);
const dialogShown = () => document.querySelector("[data-api-key-settings]") !== null;
const type = (id: string, text: string) => fireEvent.change(field(id), { target: { value: text } });
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

async function openWith(values: string[]) {
  render(<Host />);
  await waitFor(() => expect(fieldValues()).toEqual(values));
}

describe.skipIf(!process.env.VANTLE_TEST_ENV_INNER)("the API-key settings dialog", () => {
  // The first open migrates the new file.
  beforeAll(async () => {
    await getDatabase();
  }, MIGRATING_TEST_TIMEOUT_MS);

  beforeEach(async () => {
    changes.mockClear();
    clearKeychain();
    await emptySettings();
    storeDeepSeekKey.mockClear();
  });
  afterEach(() => {
    cleanup();
    toast.dismiss(); // or a later Toaster shows them again
    vi.restoreAllMocks();
  });

  it("shows the five keys, from the keychain, older rows and the older SiliconFlow id", async () => {
    seed("vantle", "deepseek", "sk-ds");
    seed("vantle", "siliconflow-proxy", "sf-proxy");
    seed("vantle", "dashscope", "ds-key");
    await insertRow("bocha_api_key", "bo-row");
    await openWith(["sk-ds", "sf-proxy", "ds-key", "", "bo-row"]);
    expect(screen.getByText("API 设置")).toBeTruthy();
    expect(field("deepseek-api-key").type).toBe("password");
    // Reading moved and copied forward what it found.
    expect(lookup("vantle", "siliconflow")).toBe("sf-proxy");
    expect(lookup("vantle", "bocha")).toBe("bo-row");
  });

  it("stores trimmed keys, the DeepSeek key through its owner, and closes with the saved toast", async () => {
    seed("vantle", "tavily", "tv-old");
    await openWith(["", "", "", "tv-old", ""]);
    type("deepseek-api-key", "  sk-new  ");
    type("siliconflow-api-key", "\tsf-new\n");
    click("保存");
    await waitFor(() => expect(changes).toHaveBeenLastCalledWith(false));
    await screen.findByText("API Key 已保存");
    expect(dialogShown()).toBe(false);
    expect(lookup("vantle", "deepseek")).toBe("sk-new");
    expect(lookup("vantle", "siliconflow")).toBe("sf-new");
    expect(lookup("vantle", "tavily")).toBe("tv-old");
    expect(storeDeepSeekKey.mock.calls).toEqual([["sk-new"]]);
  });

  it("saving all five fields empty deletes every entry and every older row", async () => {
    for (const account of ACCOUNTS) seed("vantle", account, `${account}-key`);
    for (const row of [
      "deepseek_api_key",
      "siliconflow_proxy_token",
      "tavily_api_key",
      "bocha_api_key",
    ])
      await insertRow(row, "old");
    await openWith(ACCOUNTS.map((a) => `${a}-key`));
    for (const id of FIELD_IDS) type(id, "");
    click("保存");
    await waitFor(() => expect(changes).toHaveBeenLastCalledWith(false));
    await screen.findByText("API Key 已保存");
    for (const account of [...ACCOUNTS, "siliconflow-proxy"])
      expect(lookup("vantle", account), account).toBeNull();
    expect(await settingsRows()).toEqual({});
    expect(dialogShown()).toBe(false);
  });

  it("discards edits on cancel and reads the keys again at the next opening", async () => {
    seed("vantle", "deepseek", "sk-1");
    await openWith(["sk-1", "", "", "", ""]);
    type("deepseek-api-key", "typed but not saved");
    click("取消");
    await waitFor(() => expect(dialogShown()).toBe(false));
    expect(lookup("vantle", "deepseek")).toBe("sk-1");
    seed("vantle", "deepseek", "sk-2");
    click("open settings");
    await waitFor(() => expect(field("deepseek-api-key").value).toBe("sk-2"));
  });

  it("a save that the escape key interrupts still finishes and shows its toast", async () => {
    await openWith(["", "", "", "", ""]);
    type("dashscope-api-key", "ds-late");
    click("保存");
    expect(screen.getByRole("button", { name: "保存中" })).toHaveProperty("disabled", true);
    act(() => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    });
    // The escape closed it while the store still ran; the save's own close comes after.
    expect(changes.mock.calls).toEqual([[false]]);
    await screen.findByText("API Key 已保存");
    expect(changes.mock.calls).toEqual([[false], [false]]);
    await waitFor(() => expect(dialogShown()).toBe(false));
    expect(lookup("vantle", "dashscope")).toBe("ds-late");
  });
});

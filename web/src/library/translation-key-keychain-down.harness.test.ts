// The translation key when the keychain cannot be reached: a harness started without a
// usable session bus, so the keychain write fails for real.
import { afterEach, expect, it, vi } from "vitest";
import { freshPageLoad } from "../../test/harness";

afterEach(() => vi.restoreAllMocks());

it("keeps the key in use when storing a new one fails", async () => {
  const saved = { bus: process.env.DBUS_SESSION_BUS_ADDRESS, display: process.env.DISPLAY };
  process.env.DBUS_SESSION_BUS_ADDRESS = "unix:path=/nonexistent/vantle-bus";
  delete process.env.DISPLAY;
  try {
    await freshPageLoad();
  } finally {
    for (const [name, value] of [["DBUS_SESSION_BUS_ADDRESS", saved.bus], ["DISPLAY", saved.display]] as const)
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
  }
  const { translationStore } = await import("./translation-store");
  vi.spyOn(console, "warn").mockImplementation(() => {});
  translationStore.setState({ apiKey: "sk-old" });
  await expect(translationStore.getState().setApiKey("sk-new")).rejects.toEqual(expect.any(String));
  expect(translationStore.getState().apiKey).toBe("sk-old");
  // A read that cannot reach the keychain finds no key and leaves the one in use.
  await translationStore.getState().loadApiKey();
  expect(translationStore.getState().apiKey).toBe("sk-old");
});

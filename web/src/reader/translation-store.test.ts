// The reader's hold on the DeepSeek key.
import { expect, it, vi } from "vitest";
import { translationStore } from "./translation-store";

const keys = vi.hoisted(() => ({ getDeepSeekKey: vi.fn(), setDeepSeekKey: vi.fn() }));
vi.mock("@/ai/api-keys", () => keys);

it("shares one keychain read between a reader opening and a translation asked for meanwhile", async () => {
  let answer = (_key: string) => {};
  keys.getDeepSeekKey.mockReturnValueOnce(new Promise<string>((done) => (answer = done)));
  const opening = translationStore.getState().loadApiKey();
  const asked = translationStore.getState().currentApiKey();
  answer("sk-one");
  await opening;
  expect(await asked).toBe("sk-one");
  expect(keys.getDeepSeekKey).toHaveBeenCalledTimes(1);

  // Once it is over, a read asked for later asks the keychain again.
  translationStore.setState({ apiKey: "" });
  keys.getDeepSeekKey.mockResolvedValueOnce("sk-two");
  expect(await translationStore.getState().currentApiKey()).toBe("sk-two");
  expect(keys.getDeepSeekKey).toHaveBeenCalledTimes(2);
});

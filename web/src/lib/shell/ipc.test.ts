import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, isDesktopApp, convertFileSrc, listen, setTransport } from "./index";
import { dispatchMessage } from "./event";

describe("page library outside the shell", () => {
  afterEach(() => setTransport(null));

  it("reports a plain browser and rejects invokes with a text", async () => {
    expect(isDesktopApp()).toBe(false);
    await expect(invoke("get_api_key", { provider: "x" })).rejects.toBe(
      "not running inside the desktop shell",
    );
  });

  it("builds asset addresses from the encoded path", () => {
    expect(convertFileSrc("/home/a b/x#1.png")).toBe(
      "asset://localhost/%2Fhome%2Fa%20b%2Fx%231.png",
    );
  });

  it("delivers events to the handlers of their name with event, id and payload", async () => {
    const calls: string[] = [];
    setTransport({ call: vi.fn(async (cmd: string) => (calls.push(cmd), null)) });
    const seen: unknown[] = [];
    const unlisten = await listen<{ n: number }>("probe", (e) => seen.push(e));
    dispatchMessage({ doc: "d", seq: 1, event: "other", payload: 0 });
    dispatchMessage({ doc: "d", seq: 2, event: "probe", payload: { n: 1 } });
    unlisten();
    dispatchMessage({ doc: "d", seq: 3, event: "probe", payload: { n: 2 } });
    expect(seen).toEqual([{ event: "probe", id: expect.any(Number), payload: { n: 1 } }]);
    expect(calls).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
  });
});

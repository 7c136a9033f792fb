import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { appFetch, setTransport, convertFileSrc } from "./index";
import type { IpcBootstrap } from "./ipc";

// A fake HTTP bridge: records the calls and answers like the native side.
function fakeBridge(answer: {
  status: number;
  headers?: [string, string][];
  chunks?: string[];
  sendError?: string;
}) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const chunks = [...(answer.chunks ?? [])];
  let releaseSend: (() => void) | null = null;
  const gate = new Promise<void>((r) => (releaseSend = r));
  setTransport({
    async call(cmd, args) {
      calls.push({ cmd, args: args as Record<string, unknown> });
      switch (cmd) {
        case "plugin:http|fetch":
          return 7;
        case "plugin:http|fetch_send":
          await gate;
          if (answer.sendError) throw answer.sendError;
          return {
            status: answer.status,
            statusText: "",
            url: "https://x.example/final",
            headers: answer.headers ?? [],
            rid: 7,
          };
        case "plugin:http|fetch_read_body": {
          const next = chunks.shift();
          return new TextEncoder().encode(next ?? "");
        }
        case "plugin:http|fetch_cancel":
          answer.sendError = "Request cancelled";
          return null;
        default:
          return null;
      }
    },
  });
  return { calls, release: () => releaseSend?.() };
}

describe("appFetch inside the shell", () => {
  beforeEach(() => {
    const ipc: Partial<IpcBootstrap> = {
      label: "main",
      doc: "d",
      automation: false,
      mediaBase: "http://127.0.0.1:5/tok/",
      claim: () => null,
    };
    Object.defineProperty(window, "__VANTLE_IPC__", { value: ipc, configurable: true });
  });
  afterEach(() => {
    setTransport(null);
    Reflect.deleteProperty(window, "__VANTLE_IPC__");
  });

  it("sends the page's headers as written and reads the body only when asked", async () => {
    const bridge = fakeBridge({
      status: 200,
      headers: [
        ["Content-Type", "application/json"],
        ["Set-Cookie", "a=1"],
      ],
      chunks: ['{"a":', "1}"],
    });
    bridge.release();
    const r = await appFetch("https://x.example/api", {
      method: "post",
      headers: { "User-Agent": "Vantle/1.0", Authorization: "Bearer k" },
      body: "hello",
    });
    expect(bridge.calls.map((c) => c.cmd)).toEqual(["plugin:http|fetch", "plugin:http|fetch_send"]);
    expect(bridge.calls[0]!.args).toEqual({
      method: "POST",
      url: "https://x.example/api",
      headers: [
        ["User-Agent", "Vantle/1.0"],
        ["Authorization", "Bearer k"],
        ["Content-Type", "text/plain;charset=UTF-8"],
      ],
      body: "hello",
    });
    expect([r.ok, r.status, r.url, r.headers.get("content-type")]).toEqual([
      true,
      200,
      "https://x.example/final",
      "application/json",
    ]);
    expect(await r.json()).toEqual({ a: 1 });
    expect(bridge.calls.filter((c) => c.cmd === "plugin:http|fetch_read_body")).toHaveLength(3);
  });

  it("encodes other bodies as the browser would, with their content type", async () => {
    const bridge = fakeBridge({ status: 204 });
    bridge.release();
    const r = await appFetch("https://x.example/form", {
      method: "POST",
      body: new URLSearchParams({ q: "栖 页" }),
    });
    expect(r.status).toBe(204);
    const args = bridge.calls[0]!.args;
    expect(atob(args.bodyBase64 as string)).toBe("q=%E6%A0%96+%E9%A1%B5");
    expect(args.headers).toEqual([
      ["Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"],
    ]);
    // A status without a body drops the native body at once.
    expect(bridge.calls.map((c) => c.cmd)).toContain("plugin:http|fetch_cancel_body");
  });

  it("rejects with Request cancelled when aborted before the answer, and with the bridge's text on failure", async () => {
    const bridge = fakeBridge({ status: 200 });
    const controller = new AbortController();
    const pending = appFetch("https://x.example/slow", { signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    bridge.release();
    await expect(pending).rejects.toMatchObject({
      message: "Request cancelled",
      name: "AbortError",
    });
    expect(bridge.calls.map((c) => c.cmd)).toContain("plugin:http|fetch_cancel");

    await expect(
      appFetch("https://x.example/", { signal: AbortSignal.abort() }),
    ).rejects.toMatchObject({ message: "Request cancelled" });

    const failing = fakeBridge({
      status: 0,
      sendError: "error sending request for url (https://x.example/): timeout",
    });
    failing.release();
    await expect(appFetch("https://x.example/")).rejects.toThrow(
      "error sending request for url (https://x.example/): timeout",
    );
  });

  it("sends media through the loopback address and everything else through the asset protocol", () => {
    expect(convertFileSrc("/home/u/a b.MP3")).toBe(
      "http://127.0.0.1:5/tok/%2Fhome%2Fu%2Fa%20b.MP3",
    );
    expect(convertFileSrc("/home/u/cover.png")).toBe("asset://localhost/%2Fhome%2Fu%2Fcover.png");
    expect(convertFileSrc("/home/u/mp3")).toBe("asset://localhost/%2Fhome%2Fu%2Fmp3");
  });
});

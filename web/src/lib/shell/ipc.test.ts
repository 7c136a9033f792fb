import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, isDesktopApp, convertFileSrc, listen, setTransport } from "./index";
import { dispatchMessage } from "./event";
import { transport, type IpcChannel } from "./ipc";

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

describe("page library inside the shell", () => {
  const calls: string[] = [];

  // The native side behind the bootstrap's channel: through the page's channel when the
  // extension is there, as a POST on the ipc: scheme otherwise. The page library claims the
  // channel once per load, so one channel serves every test.
  let extension = false;
  // `asText`: the extension hands a success's JSON over as its text (when it does not parse
  // there), not as its value.
  const answer = (body: string) => {
    const { answer, seq, status = 200, type = "application/json", asText } = JSON.parse(body);
    const text = typeof answer === "string" ? answer : JSON.stringify(answer);
    const bytes = type === "application/octet-stream";
    return { text, seq: Number(seq), status, bytes, parsed: !bytes && !asText && status < 300 };
  };
  const channel: IpcChannel = {
    async call(command, query, body) {
      calls.push("fetch " + command + query);
      const a = answer(String(body));
      return new Response(a.bytes ? new TextEncoder().encode(a.text) : a.text, {
        status: a.status,
        headers: {
          "Content-Type": a.bytes ? "application/octet-stream" : "application/json",
          "X-Vantle-Seq": String(a.seq),
        },
      });
    },
    attach: () => {},
    get send() {
      return extension
        ? async (command: string, bytes: boolean, body: string | Uint8Array | ArrayBuffer) => {
            calls.push("send " + command + (bytes ? " bytes" : ""));
            const a = answer(String(body));
            if (a.parsed) return { status: a.status, seq: a.seq, value: JSON.parse(a.text) };
            return {
              status: a.status,
              seq: a.seq,
              body: a.bytes ? new TextEncoder().encode(a.text) : a.text,
            };
          }
        : null;
    },
    readFile: null,
  };
  function shell(options: { extension: boolean }) {
    extension = options.extension;
    window.__VANTLE_IPC__ = {
      label: "main",
      doc: "doc-1",
      automation: false,
      mediaBase: "",
      claim: () => channel,
    };
  }

  beforeEach(() => {
    calls.length = 0;
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__VANTLE_IPC__;
  });

  it.each([false, true])(
    "answers with the result's kind or the error's text, extension there: %s",
    async (withExtension) => {
      shell({ extension: withExtension });
      const rows = { rows: [1, 2, 3], text: "栖页" };
      expect(await transport().call("echo", { answer: rows, seq: 0 })).toEqual(rows);
      expect(await transport().call("echo", { answer: rows, seq: 0, asText: true })).toEqual(rows);
      expect(await transport().call("echo", { answer: '"a string"', seq: 0 })).toBe("a string");
      const bytes = await transport().call("echo", {
        answer: "raw bytes!",
        seq: 0,
        type: "application/octet-stream",
      });
      expect(bytes).toEqual(new TextEncoder().encode("raw bytes!"));
      await expect(
        transport().call("echo", {
          answer: "a failure text",
          seq: 0,
          status: 400,
          type: "text/plain",
        }),
      ).rejects.toBe("a failure text");
      const route = withExtension ? "send echo" : "fetch echo";
      expect(calls).toEqual([route, route, route, route, route]);
    },
  );

  it("holds an answer back until the events sent before it are handled", async () => {
    // The hold's own limit (for an event gone astray) waits on a clock that does not move.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Everything behind the channel answers at once: past a macrotask, all that was to
    // happen has.
    const drained = () => new Promise((r) => setImmediate(r));
    shell({ extension: true });
    const seen: string[] = [];
    setTransport(null);
    const answered = transport()
      .call("echo", { answer: { big: "x".repeat(100) }, seq: 12 })
      .then(() => seen.push("answer"));
    await drained();
    expect(calls).toEqual(["send echo"]);
    expect(seen).toEqual([]);
    dispatchMessage({ doc: "doc-1", seq: 11, event: "progress", payload: 1 });
    seen.push("event 1");
    await drained();
    expect(seen).toEqual(["event 1"]);
    dispatchMessage({ doc: "doc-1", seq: 12, event: "progress", payload: 2 });
    seen.push("event 2");
    await answered;
    expect(seen).toEqual(["event 1", "event 2", "answer"]);
  });
});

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
  const parked = new Map<string, Uint8Array>();
  const taken: string[] = [];
  let tokens = 0;
  const encode = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));

  // The native side behind the bootstrap's channel: large answers are parked when the
  // channel can take them (the extension is there), and only their token comes back. The
  // page library claims the channel once per load, so one channel serves every test.
  let canTake = false;
  const channel: IpcChannel = {
    async call(command, query, body) {
      calls.push(command + query);
      const { answer, seq, status = 200, type = "application/json" } = JSON.parse(String(body));
      const bytes = typeof answer === "string" ? new TextEncoder().encode(answer) : encode(answer);
      const headers: Record<string, string> = { "Content-Type": type, "X-Vantle-Seq": String(seq) };
      if (query.includes("take=1") && bytes.length > 8) {
        const token = `t${tokens++}`;
        parked.set(token, bytes);
        return new Response(null, { status, headers: { ...headers, "X-Vantle-Answer": token } });
      }
      return new Response(bytes, { status, headers });
    },
    attach: () => {},
    readFile: null,
    get takeAnswer() {
      return canTake
        ? async (token: string) => {
            taken.push(token);
            const body = parked.get(token);
            parked.delete(token);
            if (!body) throw "the answer is no longer available";
            return body;
          }
        : null;
    },
  };
  function shell(options: { take: boolean }) {
    canTake = options.take;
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
    taken.length = 0;
    tokens = 0;
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.__VANTLE_IPC__;
  });

  it("takes large answers through the extension once it is there, keeping their kind and errors", async () => {
    const answer = { rows: [1, 2, 3], text: "栖页" };
    shell({ take: false });
    expect(await transport().call("echo", { answer, seq: 0 })).toEqual(answer);
    expect(calls[0]).toBe("echo");

    shell({ take: true });
    expect(await transport().call("echo", { answer, seq: 0 })).toEqual(answer);
    expect(calls[1]).toBe("echo&take=1");
    const bytes = await transport().call("echo", {
      answer: "raw bytes!",
      seq: 0,
      type: "application/octet-stream",
    });
    expect(bytes).toEqual(new TextEncoder().encode("raw bytes!"));
    await expect(
      transport().call("echo", {
        answer: "a long failure text",
        seq: 0,
        status: 400,
        type: "text/plain",
      }),
    ).rejects.toBe("a long failure text");
    expect(taken).toEqual(["t0", "t1", "t2"]);
  });

  it("holds a large answer back until the events sent before it are handled", async () => {
    // The hold's own limit (for an event gone astray) waits on a clock that does not move.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // Everything behind the channel answers at once: past a macrotask, all that was to
    // happen has.
    const drained = () => new Promise((r) => setImmediate(r));
    shell({ take: true });
    const seen: string[] = [];
    setTransport(null);
    const takenBefore = taken.length;
    const answered = transport()
      .call("echo", { answer: { big: "x".repeat(100) }, seq: 12 })
      .then(() => seen.push("answer"));
    await drained();
    expect(taken.length).toBe(takenBefore + 1);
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

// The native test harness (build/test-programs/sql_harness): the real SQL bridge and the
// system's commands over JSON lines, in a fresh folder per start. Suites named
// *.harness.test.ts(x) get one per test file from setup-harness.ts, already installed as
// the page library's transport; they reach it through harness().
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { vi } from "vitest";
import { setTransport, type CallArgs, type Transport } from "@/lib/shell";
import { dispatchMessage } from "@/lib/shell/event";
import type { IpcBootstrap, IpcMessage } from "@/lib/shell/ipc";

export interface HarnessDirs {
  root: string;
  config: string; // holds ostrelume.db
  data: string;
  cache: string;
}

export interface HarnessEvent {
  event: string;
  target: string; // "" when sent to every window
  payload: unknown;
}

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: string) => void;
}

function harnessBinary(): string {
  const build = process.env.VANTLE_BUILD_DIR ?? path.resolve(import.meta.dirname, "../../build");
  const binary = path.join(build, "test-programs", "sql_harness");
  if (!existsSync(binary))
    throw new Error(`${binary} is missing: build the native side first (make build)`);
  return binary;
}

export class Harness {
  readonly events: HarnessEvent[] = [];
  // Every call sent, in order: what a suite checks when it counts loads or statements.
  readonly calls: { command: string; args: CallArgs }[] = [];
  private readonly pending = new Map<number, Pending>();
  private nextId = 1;
  private readonly exited: Promise<void>;
  private readonly eventSinks = new Set<(e: HarnessEvent) => void>();

  private constructor(
    readonly dirs: HarnessDirs,
    private readonly child: ChildProcessWithoutNullStreams,
    ready: () => void,
  ) {
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => this.receive(line, ready));
    child.stderr.on("data", (d: Buffer) => process.stderr.write(d));
    this.exited = new Promise((resolve) => child.on("exit", () => resolve()));
    void this.exited.then(() => {
      for (const p of this.pending.values()) p.reject("the harness ended");
      this.pending.clear();
    });
  }

  // Starts a harness in a fresh temporary folder (removed again by stop).
  static async start(): Promise<Harness> {
    const root = mkdtempSync(path.join(tmpdir(), "vantle-harness-"));
    const dirs = {
      root,
      config: path.join(root, "config"),
      data: path.join(root, "data"),
      cache: path.join(root, "cache"),
    };
    const child = spawn(harnessBinary(), [root], { stdio: ["pipe", "pipe", "pipe"] });
    let ready!: () => void;
    const started = new Promise<void>((resolve, reject) => {
      ready = resolve;
      child.on("error", reject);
      child.on("exit", (code) =>
        reject(new Error(`sql_harness exited with ${code} before it was ready`)),
      );
    });
    const harness = new Harness(dirs, child, () => ready());
    await started;
    return harness;
  }

  // A command or bridge operation; rejects with the error text itself, as invoke does.
  call(command: string, args: CallArgs = {}): Promise<unknown> {
    const id = this.nextId++;
    this.calls.push({ command, args });
    const request: Record<string, unknown> = { id, cmd: command };
    // Bytes made by jsdom's TextEncoder belong to another realm: no instanceof test sees them.
    if (ArrayBuffer.isView(args))
      request.bytes = [...new Uint8Array(args.buffer, args.byteOffset, args.byteLength)];
    else if (args instanceof ArrayBuffer) request.bytes = [...new Uint8Array(args)];
    else request.args = args;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.child.stdin.write(JSON.stringify(request) + "\n");
    });
  }

  // What the folder dialog does when the user picks the knowledge-base folder: the only
  // folder the knowledge-base commands then act in.
  async chooseKnowledgeBase(folder: string): Promise<void> {
    await this.call("harness|choose_knowledge_base", { folder });
  }

  onEvent(sink: (e: HarnessEvent) => void): () => void {
    this.eventSinks.add(sink);
    return () => this.eventSinks.delete(sink);
  }

  // Waits for the answers still out, ends the process and removes its folder.
  async stop(): Promise<void> {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill("SIGKILL"), 5000);
    await this.exited;
    clearTimeout(timer);
    rmSync(this.dirs.root, { recursive: true, force: true });
  }

  private receive(line: string, ready: () => void): void {
    const message = JSON.parse(line) as Record<string, unknown>;
    if (message.ready === true) {
      ready();
      return;
    }
    if (typeof message.event === "string") {
      const e = {
        event: message.event,
        target: String(message.target ?? ""),
        payload: message.payload,
      };
      this.events.push(e);
      for (const sink of this.eventSinks) sink(e);
      return;
    }
    const p = this.pending.get(Number(message.id));
    if (!p) return;
    this.pending.delete(Number(message.id));
    if (message.ok === true)
      p.resolve(Array.isArray(message.bytes) ? new Uint8Array(message.bytes) : message.value);
    else p.reject(String(message.error));
  }
}

// The page library's entry points the harness plugs into (another instance of them after
// vi.resetModules()).
interface PageLibrary {
  setTransport(transport: Transport | null): void;
  dispatchMessage(message: IpcMessage): void;
}

// Routes the page library to the harness, as if the page ran in the window "main" of the
// desktop shell: invoke goes to the harness, native events reach listen(), and
// isDesktopApp() is true. Events the page emits are delivered back to its own listeners.
export function installHarness(
  harness: Harness,
  page: PageLibrary = { setTransport, dispatchMessage },
): () => void {
  let seq = 0;
  const deliver = (event: string, payload: unknown) =>
    page.dispatchMessage({ doc: "harness", seq: ++seq, event, payload });
  const transport: Transport = {
    async call(command, args) {
      switch (command) {
        case "plugin:event|listen":
        case "plugin:event|unlisten":
          return null;
        case "plugin:event|emit":
        case "plugin:event|emit_to": {
          const a = args as { target?: string; event: string; payload: unknown };
          if (a.target === undefined || a.target === "main") deliver(a.event, a.payload);
          return null;
        }
        default:
          return harness.call(command, args);
      }
    },
  };
  const stopEvents = harness.onEvent((e) => {
    if (e.target === "" || e.target === "main") deliver(e.event, e.payload);
  });
  const bootstrap: IpcBootstrap = {
    label: "main",
    doc: "harness",
    automation: false,
    mediaBase: "",
    claim: () => null,
  };
  window.__VANTLE_IPC__ = bootstrap;
  page.setTransport(transport);
  return () => {
    stopEvents();
    page.setTransport(null);
    delete window.__VANTLE_IPC__;
  };
}

let current: Harness | null = null;
let uninstall: (() => void) | null = null;

// The harness of the running test file.
export function harness(): Harness {
  if (!current) throw new Error("no harness: name the suite *.harness.test.ts");
  return current;
}

// Replaces the test file's harness with a new one in a fresh folder (an empty
// configuration folder, no database loaded). Modules that keep state of their own (the
// database memo) keep it: reset them with vi.resetModules() and import them again.
export async function restartHarness(): Promise<Harness> {
  await stopHarness();
  current = await Harness.start();
  uninstall = installHarness(current);
  return current;
}

// A new page load: a fresh harness and folder, and fresh instances of every module
// (the database memo included), which the suite then imports dynamically:
//   await freshPageLoad(); const { getDatabase } = await import("@/database");
export async function freshPageLoad(): Promise<Harness> {
  const h = await restartHarness();
  vi.resetModules();
  const shell = await import("@/lib/shell");
  const events = await import("@/lib/shell/event");
  const uninstallFresh = installHarness(h, {
    setTransport: shell.setTransport,
    dispatchMessage: events.dispatchMessage,
  });
  const uninstallFirst = uninstall;
  uninstall = () => {
    uninstallFresh();
    uninstallFirst?.();
  };
  return h;
}

export async function stopHarness(): Promise<void> {
  uninstall?.();
  uninstall = null;
  await current?.stop();
  current = null;
}

// A new page load whose harness cannot reach the keychain: started without a usable
// session bus, so every keychain command fails for real.
export async function freshPageLoadWithoutKeychain(): Promise<Harness> {
  const saved = { bus: process.env.DBUS_SESSION_BUS_ADDRESS, display: process.env.DISPLAY };
  process.env.DBUS_SESSION_BUS_ADDRESS = "unix:path=/nonexistent/vantle-bus";
  delete process.env.DISPLAY; // no bus to start on a display either
  try {
    return await freshPageLoad();
  } finally {
    for (const [name, value] of [
      ["DBUS_SESSION_BUS_ADDRESS", saved.bus],
      ["DISPLAY", saved.display],
    ] as const)
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
  }
}

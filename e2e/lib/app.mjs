// Starts the real executable under WebKitWebDriver with fresh XDG folders, and tears it
// down afterwards. A failing test leaves a screenshot under e2e/artifacts/.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { newSession } from "./webdriver.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, "../..");
export const binary = process.env.VANTLE_BINARY ?? path.join(repo, "build/vantle");
export const artifacts = path.join(repo, "e2e/artifacts");

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
    s.on("error", reject);
  });
}

async function waitForDriver(base, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const res = await fetch(`${base}/status`, { signal: AbortSignal.timeout(1000) });
      if (res.ok) return;
    } catch {
      // not up yet
    }
    if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Options: home (reuse folders across starts, for restart tests), env (extra variables),
// keyOnboarding (leave the first-run key dialog to the test; see dismissKeyOnboarding).
// Every process below pid, deepest last, read from ps.
function descendants(pid) {
  const table = spawnSync("ps", ["-e", "-o", "pid=,ppid="], { encoding: "utf8" })
    .stdout.split("\n")
    .map((line) => line.trim().split(/\s+/).map(Number))
    .filter((row) => row.length === 2 && row[0] > 0);
  const found = [];
  const queue = [pid];
  while (queue.length > 0) {
    const parent = queue.shift();
    for (const [child, ppid] of table) {
      if (ppid === parent && !found.includes(child)) {
        found.push(child);
        queue.push(child);
      }
    }
  }
  return found;
}

export async function startApp({ home, env = {}, keyOnboarding = false } = {}) {
  const root = home ?? mkdtempSync(path.join(tmpdir(), "vantle-e2e-"));
  const dirs = {
    root,
    home: path.join(root, "home"),
    config: path.join(root, "config"),
    data: path.join(root, "data"),
    cache: path.join(root, "cache"),
  };
  for (const d of [dirs.home, dirs.config, dirs.data, dirs.cache])
    mkdirSync(d, { recursive: true });
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const output = [];
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: {
      ...process.env,
      HOME: dirs.home,
      XDG_CONFIG_HOME: dirs.config,
      XDG_DATA_HOME: dirs.data,
      XDG_CACHE_HOME: dirs.cache,
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  driver.stdout.on("data", (d) => output.push(d.toString()));
  driver.stderr.on("data", (d) => output.push(d.toString()));
  let session;
  try {
    await waitForDriver(base);
    session = await newSession(base, {
      browserName: "vantle",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
  } catch (e) {
    // Without a session nothing else would end the driver, its port and the app it started.
    for (const pid of descendants(driver.pid).reverse()) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        /* gone */
      }
    }
    driver.kill("SIGKILL");
    if (!home) rmSync(root, { recursive: true, force: true });
    throw e;
  }
  let crashed = false;
  const app = {
    session,
    dirs,
    output,
    // The application's own process.
    pid() {
      const pid = descendants(driver.pid).find(
        (p) =>
          spawnSync("ps", ["-o", "comm=", "-p", String(p)], { encoding: "utf8" }).stdout.trim() ===
          path.basename(binary).slice(0, 15),
      );
      if (pid === undefined) throw new Error("the application's process was not found");
      return pid;
    },
    // A function that ends the application's own process at once, as a crash would; its
    // web processes and the programs it started are left to end (or finish) by themselves.
    // The process is looked up here, so the blow itself costs nothing.
    crasher() {
      const pid = app.pid();
      return () => {
        crashed = true;
        process.kill(pid, "SIGKILL");
      };
    },
    async stop({ keep = false } = {}) {
      // A crashed application has taken its session with it.
      if (crashed) await session.delete().catch(() => {});
      else await session.delete();
      // The app is the driver's child and has web processes of its own; make sure none of
      // them outlives the test (a web process still writing its cache would also keep the
      // temporary folder from being removed). They are given a moment to end by themselves
      // first, as they do when the user quits: the network process writes the page's local
      // storage out as it ends, and ending it early under load lost the last writes.
      let children = descendants(driver.pid);
      for (let waited = 0; children.length > 0 && waited < 5000; waited += 100) {
        await new Promise((r) => setTimeout(r, 100));
        children = descendants(driver.pid);
      }
      for (const pid of children) {
        try {
          process.kill(pid, "SIGTERM");
        } catch {
          /* gone */
        }
      }
      driver.kill("SIGTERM");
      const exited = await Promise.race([
        new Promise((r) =>
          driver.exitCode !== null || driver.signalCode !== null
            ? r(true)
            : driver.once("exit", () => r(true)),
        ),
        new Promise((r) => setTimeout(() => r(false), 5000)),
      ]);
      if (!exited) driver.kill("SIGKILL");
      for (const pid of children) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          /* gone */
        }
      }
      if (!keep && !home) {
        try {
          rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
        } catch (e) {
          // Leftovers in /tmp are not the test's failure.
          console.warn(`[e2e] could not remove ${root}: ${e.message}`);
        }
      }
    },
  };
  try {
    // Wait for the page library to be there.
    await session.waitFor("return !!window.__vantle_e2e");
    if (!keyOnboarding) await dismissKeyOnboarding(session);
  } catch (e) {
    // A start that fails must not leave the driver and the app running past the test.
    await app.stop();
    throw e;
  }
  return app;
}

const ONBOARDING_SEEN = "vantle.onboarding.keys.seen";

// Without keys a first start opens the key onboarding dialog over the page. Tests about
// something else start with it dismissed: the device's flag set, then the page loaded again.
async function dismissKeyOnboarding(session) {
  const seen = await session.execute(
    `return localStorage.getItem(${JSON.stringify(ONBOARDING_SEEN)})`,
  );
  if (seen === "1") return;
  await session.execute(
    `localStorage.setItem(${JSON.stringify(ONBOARDING_SEEN)}, "1"); window.__e2eReloading = true; location.reload(); return null;`,
  );
  await session.waitFor(
    "return !window.__e2eReloading && !!window.__vantle_e2e && document.readyState === 'complete'",
  );
}

// WebDriver's screenshot waits for the page's next repaint, which an idle page never makes:
// a one-pixel dot that changes every frame keeps it repainting while the picture is taken.
export async function screenshot(session) {
  await session.execute(`
    const dot = document.createElement("div");
    dot.id = "__e2e_repaint";
    dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
    document.documentElement.appendChild(dot);
    let odd = false;
    const tick = () => {
      if (!dot.isConnected) return;
      odd = !odd;
      dot.style.opacity = odd ? "0.01" : "0.02";
      requestAnimationFrame(tick);
    };
    tick();
    return null;`);
  try {
    return await session.screenshot();
  } finally {
    await session.execute(`document.getElementById("__e2e_repaint")?.remove(); return null;`);
  }
}

// Runs body with a started app; on failure saves a screenshot and the app's output.
export async function withApp(t, body, options) {
  const app = await startApp(options);
  try {
    await body(app);
  } catch (e) {
    mkdirSync(artifacts, { recursive: true });
    const name = (t?.name ?? "failure").replace(/[^\w.-]+/g, "_");
    try {
      writeFileSync(path.join(artifacts, `${name}.png`), await screenshot(app.session));
    } catch {
      // no screenshot possible
    }
    writeFileSync(path.join(artifacts, `${name}.log`), app.output.join(""));
    throw e;
  } finally {
    await app.stop();
  }
}

// Polls check until it gives a truthy value, which it answers.
export async function waitFor(check, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}

// How many times the app has said so far that it refused to show the address: its
// navigation policy says so (before the request, or at the answer in the window or a
// frame), and before it the page's content security policy (in the console, which
// automation runs print).
export function timesRefused(app, uri) {
  const log = app.output.join("");
  return [
    `[shell] 不显示 ${uri}\n`,
    `[shell] 窗口不显示 ${uri}\n`,
    `[shell] 框架中不显示 ${uri}\n`,
    `Refused to load ${uri} because`,
  ].reduce((n, line) => n + log.split(line).length - 1, 0);
}

// Calls a command through the page library; resolves {ok, value} or {ok:false, error}.
export function invokeInPage(session, command, args = {}) {
  return callInPage(session, "invoke", command, args);
}

// Calls one of the page library's functions on window.__vantle_e2e with the given
// arguments; resolves {ok, value} or {ok:false, error} (the error's text).
export function callInPage(session, fn, ...args) {
  return session.executeAsync(
    `const [fn, args, done] = [arguments[0], Array.from(arguments).slice(1, -1), arguments[arguments.length - 1]];
     Promise.resolve(window.__vantle_e2e[fn](...args)).then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
    fn,
    ...args,
  );
}

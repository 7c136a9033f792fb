// The test keychain of scripts/test-env.sh, seen from the outside through secret-tool.
import { execFileSync, spawnSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";

// The stored key, or null when there is no entry.
export function lookupKey(account, service = "vantle") {
  try {
    return execFileSync("secret-tool", ["lookup", "service", service, "account", account], {
      encoding: "utf8",
    });
  } catch {
    return null; // exit status 1: no such entry
  }
}

export function storeKey(account, value, service = "vantle") {
  execFileSync("secret-tool", ["store", "--label=test", "service", service, "account", account], {
    input: value,
  });
}

// Fails quietly when there is no entry.
export function clearKey(account, service = "vantle") {
  spawnSync("secret-tool", ["clear", "service", service, "account", account]);
}

// The keyring daemon of this test session (the one on our session bus, not another run's).
function keyringDaemon() {
  const bus = `DBUS_SESSION_BUS_ADDRESS=${process.env.DBUS_SESSION_BUS_ADDRESS}`;
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const program = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
      if (!program.endsWith("gnome-keyring-daemon")) continue;
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(bus))
        return Number(pid);
    } catch {
      // gone, or not ours to read
    }
  }
  throw new Error("no keyring daemon on this session bus");
}

// Runs body while the keychain answers nothing (its daemon stopped), as a slow keychain
// would; it answers again when body ends, however it ends.
export async function withKeychainStalled(body) {
  const daemon = keyringDaemon();
  process.kill(daemon, "SIGSTOP");
  try {
    return await body();
  } finally {
    process.kill(daemon, "SIGCONT");
  }
}

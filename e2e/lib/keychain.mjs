// The test keychain of scripts/test-env.sh, seen from the outside through secret-tool.
import { execFileSync, spawnSync } from "node:child_process";
import { processOf } from "./processes.mjs";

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

// Runs body while the keychain answers nothing (its daemon stopped), as a slow keychain
// would; it answers again when body ends, however it ends.
export async function withKeychainStalled(body) {
  // The daemon on this run's session bus, never another run's.
  const daemon = processOf(
    "gnome-keyring-daemon",
    `DBUS_SESSION_BUS_ADDRESS=${process.env.DBUS_SESSION_BUS_ADDRESS}`,
  );
  if (daemon === null) throw new Error("no keyring daemon on this session bus");
  process.kill(daemon, "SIGSTOP");
  try {
    return await body();
  } finally {
    process.kill(daemon, "SIGCONT");
  }
}

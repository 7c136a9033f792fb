// The test keychain of scripts/test-env.sh, seen from the outside through secret-tool.
import { execFileSync, spawnSync } from "node:child_process";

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

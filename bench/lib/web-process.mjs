// The app's web process, seen from outside through /proc.
import { readFileSync } from "node:fs";
import { processOf } from "../../e2e/lib/processes.mjs";

// Resident memory in MB of the web process of the app whose configuration folder is given
// (each run has its own, which its processes inherit).
export function webProcessMb(configDir) {
  const pid = processOf("WebKitWebProcess", `XDG_CONFIG_HOME=${configDir}`);
  if (pid === null) throw new Error("the app's web process was not found");
  const rss = readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/);
  return Number(rss[1]) / 1024;
}

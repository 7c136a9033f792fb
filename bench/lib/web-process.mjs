// The app's web process, seen from outside through /proc.
import { readdirSync, readFileSync } from "node:fs";

// Resident memory in MB of the web process of the app whose configuration folder is given
// (each run has its own, which its processes inherit).
export function webProcessMb(configDir) {
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== "WebKitWebProces") continue;
      const env = readFileSync(`/proc/${pid}/environ`, "utf8");
      if (!env.split("\0").includes(`XDG_CONFIG_HOME=${configDir}`)) continue;
      const rss = readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/);
      return Number(rss[1]) / 1024;
    } catch {
      // gone, or not ours to read
    }
  }
  throw new Error("the app's web process was not found");
}

// Processes seen from outside through /proc.
import { readdirSync, readFileSync } from "node:fs";

// The pid of a process running the program `name` whose environment holds `entry`
// ("NAME=value"), or null. Each run's processes inherit its own session bus and folders, so
// the entry tells this run's process from another run's.
export function processOf(name, entry) {
  // The kernel keeps the first 15 bytes of a program's name.
  const comm = name.slice(0, 15);
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      if (readFileSync(`/proc/${pid}/comm`, "utf8").trim() !== comm) continue;
      if (readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(entry))
        return Number(pid);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

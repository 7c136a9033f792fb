// The day's reading seconds, counted in memory by every open reader and written every 15 s
// (and when a reader closes or the page is hidden). One counter for the whole front end.
import { logFailure } from "@/lib/log-failure";
import { isDesktopApp } from "@/lib/shell";
import { addDailyActiveSeconds } from "./reading-status-repository";

export const DAILY_FLUSH_MS = 15_000;

let pendingSeconds = 0;
// Started by the first counted second and never stopped.
let flushTimer: ReturnType<typeof setInterval> | null = null;

// Local "YYYY-MM-DD".
export function localDayKey(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function addDailyReadingSeconds(seconds: number): void {
  if (!isDesktopApp() || !(seconds > 0)) return;
  pendingSeconds += seconds;
  flushTimer ??= setInterval(() => void flushDailyReadingStats(), DAILY_FLUSH_MS);
}

const dailyFailed = logFailure("[reader]", "adding the day's reading time");

// The seconds are taken before the write is awaited, so seconds counted meanwhile go to the
// next flush and none is written twice; a failed write gives them back. They count for the
// day of the flush.
export async function flushDailyReadingStats(): Promise<void> {
  if (!isDesktopApp() || pendingSeconds <= 0) return;
  const taken = pendingSeconds;
  pendingSeconds = 0;
  const now = Date.now();
  try {
    await addDailyActiveSeconds(localDayKey(new Date(now)), taken, now);
  } catch (e) {
    dailyFailed(e);
    pendingSeconds += taken;
  }
}

// The inbox's texts made from times, intervals and item bodies: day groups, row times, the
// reader's date and reading time, and the manager's last-fetch line. All in local time.
import type { FeedItem } from "./types";

export const INTERVAL_CHOICES = [
  { value: 15, label: "15 分钟" },
  { value: 60, label: "1 小时" },
  { value: 360, label: "6 小时" },
  { value: 1440, label: "1 天" },
] as const;

// A stored interval outside the choices shows as the default one.
export function intervalChoice(minutes: number): number {
  return INTERVAL_CHOICES.some((c) => c.value === minutes) ? minutes : 60;
}

const pad = (n: number) => String(n).padStart(2, "0");
const clock = (d: Date) => `${pad(d.getHours())}:${pad(d.getMinutes())}`;

function midnight(at: number, daysBack = 0): number {
  const d = new Date(at);
  d.setHours(0, 0, 0, 0);
  d.setDate(d.getDate() - daysBack);
  return d.getTime();
}

// Where an entry stands in time: its published time, else when it was fetched.
export const itemTime = (item: Pick<FeedItem, "publishedAt" | "fetchedAt">): number =>
  item.publishedAt ?? item.fetchedAt;

// Newest first.
export function sortItems<T extends Pick<FeedItem, "publishedAt" | "fetchedAt">>(items: T[]): T[] {
  return [...items].sort((a, b) => itemTime(b) - itemTime(a));
}

export type DayGroup = "今天" | "昨天" | "更早";

export interface ItemGroup<T> {
  label: DayGroup;
  items: T[];
}

// The sorted entries under "今天", "昨天" and "更早"; empty groups are left out.
export function groupItems<T extends Pick<FeedItem, "publishedAt" | "fetchedAt">>(
  items: T[],
  now: number = Date.now(),
): ItemGroup<T>[] {
  const today = midnight(now);
  const yesterday = midnight(now, 1);
  const groups: [ItemGroup<T>, ItemGroup<T>, ItemGroup<T>] = [
    { label: "今天", items: [] },
    { label: "昨天", items: [] },
    { label: "更早", items: [] },
  ];
  for (const item of sortItems(items)) {
    const t = itemTime(item);
    groups[t >= today ? 0 : t >= yesterday ? 1 : 2].items.push(item);
  }
  return groups.filter((g) => g.items.length > 0);
}

// "HH:MM" today, else "{M}月{D}日".
export function rowTime(at: number, now: number = Date.now()): string {
  const d = new Date(at);
  return at >= midnight(now) ? clock(d) : `${d.getMonth() + 1}月${d.getDate()}日`;
}

export function publishedText(at: number): string {
  const d = new Date(at);
  return `${d.getFullYear()} 年 ${d.getMonth() + 1} 月 ${d.getDate()} 日 ${clock(d)}`;
}

const HAN = /[\u4e00-\u9fff\u3400-\u4dbf]/g;
const WORD = /[A-Za-z0-9'’]+/g;

// Minutes to read the HTML's visible text: 400 Han characters or 200 words a minute, at least 1.
export function readingMinutes(html: string): number {
  const body = new DOMParser().parseFromString(html, "text/html").body;
  for (const hidden of body.querySelectorAll("script, style, noscript, template")) hidden.remove();
  const text = body.textContent ?? "";
  const han = text.match(HAN)?.length ?? 0;
  const words = text.replace(HAN, " ").match(WORD)?.length ?? 0;
  return Math.max(1, Math.ceil(han / 400 + words / 200));
}

export function lastFetchText(at: number | null, now: number = Date.now()): string {
  if (at === null) return "尚未拉取";
  const ago = now - at;
  if (ago < 60_000) return "刚刚";
  if (ago < 3_600_000) return `${Math.floor(ago / 60_000)} 分钟前`;
  const d = new Date(at);
  if (at >= midnight(now)) return `今天 ${clock(d)}`;
  if (at >= midnight(now, 1)) return `昨天 ${clock(d)}`;
  if (d.getFullYear() === new Date(now).getFullYear())
    return `${d.getMonth() + 1} 月 ${d.getDate()} 日`;
  return `${d.getFullYear()} 年 ${d.getMonth() + 1} 月 ${d.getDate()} 日`;
}

// Feed dates to milliseconds: the RFC 822 dates of RSS and the RFC 3339 dates of Atom, JSON
// Feed and dc:date, read by hand because Date.parse accepts different things in each engine.
// Both readers take the common deviations of real feeds (missing seconds or weekday, two-digit
// years, offsets without a colon, a blank instead of "T"); anything else is null.

const MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];

// Offsets of the named zones of RFC 822, in minutes east of UTC.
const ZONES: Record<string, number> = {
  gmt: 0,
  ut: 0,
  utc: 0,
  z: 0,
  est: -300,
  edt: -240,
  cst: -360,
  cdt: -300,
  mst: -420,
  mdt: -360,
  pst: -480,
  pdt: -420,
};

// Day, month (1-12), year, time and offset checked together; null for any field out of range.
function compose(
  year: number,
  month: number,
  day: number,
  hour: number,
  minute: number,
  second: number,
  millis: number,
  offsetMin: number | null,
): number | null {
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60) return null;
  // A leap second is read as the second before it.
  const sec = Math.min(second, 59);
  const utc = Date.UTC(year, month - 1, day, hour, minute, sec, millis);
  // Date.UTC rolls 31 February over into March; such a day does not exist.
  if (new Date(utc).getUTCDate() !== day) return null;
  if (offsetMin !== null) return utc - offsetMin * 60_000;
  // No offset: local time, as the web view reads a date-time without one.
  return new Date(year, month - 1, day, hour, minute, sec, millis).getTime();
}

function numericOffset(sign: string, hours: string, minutes: string | undefined): number | null {
  const h = Number(hours);
  const m = Number(minutes ?? "0");
  if (h > 23 || m > 59) return null;
  return (sign === "-" ? -1 : 1) * (h * 60 + m);
}

const RFC822 =
  /^(?:[a-z]+,?\s+)?(\d{1,2})\s+([a-z]+)\.?\s+(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*(?:([+-])(\d{2}):?(\d{2})|([a-z]{1,5})))?$/i;

function parseRfc822(text: string): number | null {
  const m = RFC822.exec(text);
  if (!m) return null;
  const month = MONTHS.indexOf(m[2]!.slice(0, 3).toLowerCase()) + 1;
  if (month === 0) return null;
  let year = Number(m[3]);
  if (m[3]!.length === 2) year += year < 50 ? 2000 : 1900;
  let offset: number | null = 0; // no zone at all: GMT, as RFC 822 readers take it
  // The sign, the hours and the minutes are captured together.
  if (m[7]) offset = numericOffset(m[7], m[8]!, m[9]);
  // A zone name RFC 822 does not define (JST, CET, …) is read as UTC: the day stays right.
  else if (m[10]) offset = ZONES[m[10].toLowerCase()] ?? 0;
  if (offset === null) return null;
  return compose(
    year,
    month,
    Number(m[1]),
    Number(m[4]),
    Number(m[5]),
    Number(m[6] ?? 0),
    0,
    offset,
  );
}

const RFC3339 =
  /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[t\s]+(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(z|utc|gmt|([+-])(\d{2})(?::?(\d{2}))?)?)?$/i;

function parseRfc3339(text: string): number | null {
  const m = RFC3339.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  // A date alone is midnight UTC, as in the web view.
  if (m[4] === undefined) return compose(year, month, day, 0, 0, 0, 0, 0);
  const millis = m[7] ? Math.floor(Number(`0.${m[7]}`) * 1000) : 0;
  let offset: number | null = null;
  if (m[9]) offset = numericOffset(m[9], m[10]!, m[11]);
  else if (m[8]) offset = 0;
  if (m[9] && offset === null) return null;
  return compose(year, month, day, Number(m[4]), Number(m[5]), Number(m[6] ?? 0), millis, offset);
}

export function parseFeedDate(text: string | null | undefined): number | null {
  const t = (text ?? "").trim().replace(/\s+/g, " ");
  if (!t) return null;
  return /^\d{4}[-/]/.test(t) ? parseRfc3339(t) : parseRfc822(t);
}

// Counting and cutting text by code points (a surrogate pair counts as one), never inside a
// pair.

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

// The prefix holding the first n code points ("" when n ≤ 0).
export function takeCodePoints(text: string, n: number): string {
  if (n <= 0) return "";
  let end = 0;
  for (let count = 0; count < n && end < text.length; count++)
    end += isHighSurrogate(text.charCodeAt(end)) && end + 1 < text.length ? 2 : 1;
  return text.slice(0, end);
}

export function codePointLength(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++, count++)
    if (isHighSurrogate(text.charCodeAt(i)) && i + 1 < text.length) i++;
  return count;
}

// The first `count` UTF-16 code units of a text, as the web view counts lengths, ending one
// unit earlier rather than splitting a surrogate pair.
export function firstUnits(text: string, count: number): string {
  if (text.length <= count) return text;
  const end = count > 0 && isHighSurrogate(text.charCodeAt(count - 1)) ? count - 1 : count;
  return text.slice(0, end);
}

export function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

export function isLowSurrogate(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

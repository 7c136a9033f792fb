// A formula's source without its delimiters, and the raw text of an edited source.
export function mathSource(raw: string, display: boolean): string {
  if (!display) {
    let s = raw.startsWith("$") ? raw.slice(1) : raw;
    if (s.endsWith("$")) s = s.slice(0, -1);
    return s;
  }
  let s = raw.startsWith("$$") ? raw.slice(2) : raw;
  if (s.endsWith("$$")) s = s.slice(0, -2);
  if (s.startsWith("\n")) s = s.slice(1);
  if (s.endsWith("\n")) s = s.slice(0, -1);
  return s;
}

export const mathRaw = (source: string, display: boolean) =>
  display ? `$$\n${source}\n$$` : `$${source}$`;

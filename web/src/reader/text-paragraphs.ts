// A plain text's paragraphs by the article view's rule: the text is cut at runs of line
// breaks and each line trimmed; a line that starts with digits, optional white space and
// "|", "｜" or "." is a heading of its own; a line joins the paragraph before it (with
// nothing between) when that one ends with "：" or ":" or the line is shorter than 25
// characters. One pass over the text notes where each paragraph lies; its text is put
// together only when asked for, so a text of tens of megabytes is split at once.

const SHORT_LINE = 25;

// What String.prototype.trim and the "\s" of a pattern take for white space.
function isSpace(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

const isBreak = (c: number) => c === 0x0a || c === 0x0d;
const isDigit = (c: number) => c >= 0x30 && c <= 0x39;

function isHeading(text: string, from: number, to: number): boolean {
  let i = from;
  while (i < to && isDigit(text.charCodeAt(i))) i++;
  if (i === from) return false;
  while (i < to && isSpace(text.charCodeAt(i))) i++;
  const c = text.charCodeAt(i);
  return i < to && (c === 0x7c || c === 0xff5c || c === 0x2e);
}

export class TextParagraphs {
  readonly count: number;
  readonly source: string;
  // Per paragraph: where its first line starts and its last line ends in the source, the
  // length of its text, and whether it is a heading.
  private readonly starts: Int32Array;
  private readonly ends: Int32Array;
  private readonly lengths: Int32Array;
  private readonly headings: Uint8Array;
  private cached: { index: number; text: string } | null = null;

  constructor(source: string) {
    this.source = source;
    let starts = new Int32Array(1024);
    let ends = new Int32Array(1024);
    let lengths = new Int32Array(1024);
    let headings = new Uint8Array(1024);
    let count = 0;
    const push = (start: number, end: number, length: number, heading: boolean) => {
      if (count === starts.length) {
        const grow = <T extends Int32Array | Uint8Array>(a: T): T => {
          const next = new (a.constructor as new (n: number) => T)(a.length * 2);
          next.set(a);
          return next;
        };
        starts = grow(starts);
        ends = grow(ends);
        lengths = grow(lengths);
        headings = grow(headings);
      }
      starts[count] = start;
      ends[count] = end;
      lengths[count] = length;
      headings[count] = heading ? 1 : 0;
      count++;
    };

    // The paragraph being collected: start < 0 when there is none.
    let start = -1;
    let end = 0;
    let length = 0;
    let colon = false;
    const flush = () => {
      if (start >= 0) push(start, end, length, false);
      start = -1;
    };
    const n = source.length;
    // The next line breaks of each kind, found by the engine's own search.
    let lf = source.indexOf("\n");
    let cr = source.indexOf("\r");
    let i = 0;
    while (i < n) {
      if (lf !== -1 && lf < i) lf = source.indexOf("\n", i);
      if (cr !== -1 && cr < i) cr = source.indexOf("\r", i);
      const lineEnd = Math.min(lf === -1 ? n : lf, cr === -1 ? n : cr);
      let a = i;
      let b = lineEnd;
      while (a < b && isSpace(source.charCodeAt(a))) a++;
      while (b > a && isSpace(source.charCodeAt(b - 1))) b--;
      if (a < b) {
        const last = source.charCodeAt(b - 1);
        if (isHeading(source, a, b)) {
          flush();
          push(a, b, b - a, true);
        } else if (start >= 0 && (colon || b - a < SHORT_LINE)) {
          end = b;
          length += b - a;
          colon = last === 0xff1a || last === 0x3a;
        } else {
          flush();
          start = a;
          end = b;
          length = b - a;
          colon = last === 0xff1a || last === 0x3a;
        }
      }
      i = lineEnd;
      while (i < n && isBreak(source.charCodeAt(i))) i++;
    }
    flush();
    this.count = count;
    this.starts = starts;
    this.ends = ends;
    this.lengths = lengths;
    this.headings = headings;
  }

  heading(index: number): boolean {
    return this.headings[index] === 1;
  }

  length(index: number): number {
    return this.lengths[index] ?? 0;
  }

  text(index: number): string {
    if (this.cached?.index === index) return this.cached.text;
    const raw = this.source.slice(this.starts[index], this.ends[index]);
    // One line, as most paragraphs are; else its lines trimmed and put together.
    const text =
      raw.length === this.lengths[index]
        ? raw
        : raw
            .split(/[\r\n]+/)
            .map((line) => line.trim())
            .join("");
    this.cached = { index, text };
    return text;
  }
}

// The pieces answer checks are built from: the generated ones of the commands, and those of
// the bridge operations' wrappers. A check answers undefined when the value has its shape,
// otherwise where (a path from the answer's root) and how it differs.
export type Check = (value: unknown, at: string) => string | undefined;

function shown(value: unknown): string {
  if (value === null) return "null";
  if (Array.isArray(value)) return "an array";
  if (typeof value === "string") return `the string ${JSON.stringify(value.slice(0, 40))}`;
  if (typeof value === "number" || typeof value === "boolean") return `${typeof value} ${value}`;
  return typeof value === "object" ? "an object" : typeof value;
}

const where = (at: string) => at || "the answer";

function primitive(what: string, holds: (v: unknown) => boolean): Check {
  return (v, at) => (holds(v) ? undefined : `${where(at)}: expected ${what}, got ${shown(v)}`);
}

export const string = primitive("a string", (v) => typeof v === "string");
export const number = primitive("a number", (v) => typeof v === "number");
export const integer = primitive("an integer", (v) => Number.isInteger(v));
export const boolean = primitive("a boolean", (v) => typeof v === "boolean");
export const nothing = primitive("null", (v) => v === null);
export const anything: Check = () => undefined;
export const bytes = primitive("bytes", (v) => v instanceof Uint8Array);

export function arrayOf(item: Check): Check {
  return (v, at) => {
    if (!Array.isArray(v)) return `${where(at)}: expected an array, got ${shown(v)}`;
    for (let i = 0; i < v.length; i++) {
      const wrong = item(v[i], `${at}[${i}]`);
      if (wrong !== undefined) return wrong;
    }
    return undefined;
  };
}

export function oneOf(...alternatives: Check[]): Check {
  return (v, at) => {
    const misses: string[] = [];
    for (const alternative of alternatives) {
      const wrong = alternative(v, at);
      if (wrong === undefined) return undefined;
      misses.push(wrong);
    }
    return misses.join(" or ");
  };
}

// Fields not named are allowed: an answer may carry more than the page reads.
export function object(fields: Record<string, Check>, optional: readonly string[] = []): Check {
  const entries = Object.entries(fields);
  return (v, at) => {
    if (typeof v !== "object" || v === null || Array.isArray(v))
      return `${where(at)}: expected an object, got ${shown(v)}`;
    const record = v as Record<string, unknown>;
    for (const [key, check] of entries) {
      if (!(key in record) && optional.includes(key)) continue;
      const wrong = check(record[key], at ? `${at}.${key}` : key);
      if (wrong !== undefined) return wrong;
    }
    return undefined;
  };
}

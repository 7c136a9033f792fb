// The SQL bridge's page side: a database opened by connection string ("sqlite:" and a
// file name in the configuration folder). Every call runs on the database's one page
// connection, in call order, and rejects with SQLite's own message text.
//
// Values: an integer → INTEGER, another number → REAL, a boolean → 0/1, a string → TEXT,
// null (or undefined) → NULL, an array or object → its JSON text. "?" takes the values in
// order; "$N" (also "?N") takes value N. Rows: INTEGER/REAL → number, TEXT → string,
// NULL → null, BLOB → array of byte numbers; keys in column order (a repeated column name
// keeps its first place and its last value, as JSON objects do).
import { string } from "./answer-check";
import { callBridge } from "./core";

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

export type Row = Record<string, unknown>;

function isQueryResult(value: unknown): value is QueryResult {
  if (typeof value !== "object" || value === null) return false;
  const r = value as Record<string, unknown>;
  return typeof r.rowsAffected === "number" && typeof r.lastInsertId === "number";
}

// The rows as the native side sends them: the column names once, then every row's values
// one after another.
export interface CompactRows {
  columns: string[];
  values: unknown[];
  rows: number;
}

function isCompactRows(value: unknown): value is CompactRows {
  if (typeof value !== "object" || value === null) return false;
  const r = value as Record<string, unknown>;
  return (
    Array.isArray(r.columns) &&
    r.columns.every((c) => typeof c === "string") &&
    Array.isArray(r.values) &&
    typeof r.rows === "number" &&
    r.values.length === r.columns.length * r.rows
  );
}

// One object per row, keyed by column name in column order.
export function rowObjects({ columns, values, rows }: CompactRows): Row[] {
  const n = columns.length;
  const out = new Array<Row>(rows);
  // A column named "__proto__" would set the prototype by assignment; it becomes an own
  // property instead, as it does in JSON.parse.
  const plain = !columns.includes("__proto__");
  for (let r = 0, i = 0; r < rows; r++) {
    const row: Row = {};
    if (plain) {
      for (let c = 0; c < n; c++, i++) row[columns[c]!] = values[i];
    } else {
      for (let c = 0; c < n; c++, i++)
        Object.defineProperty(row, columns[c]!, {
          value: values[i],
          writable: true,
          enumerable: true,
          configurable: true,
        });
    }
    out[r] = row;
  }
  return out;
}

// A leading byte-order mark is part of the stored text, so it is kept.
const utf8 = new TextDecoder("utf-8", { ignoreBOM: true });

export class Database {
  private constructor(readonly path: string) {}

  // Opens (creating when missing) and registers the database; loading one that is open
  // already gives its page connection a fresh start.
  static async load(path: string): Promise<Database> {
    return new Database(await callBridge<string>("plugin:sql|load", { db: path }, string));
  }

  // Runs a statement, or a script of statements separated by semicolons (stopping at the
  // first failure; a transaction the failed script began is rolled back).
  async execute(query: string, bindValues: unknown[] = []): Promise<QueryResult> {
    const answer = await callBridge("plugin:sql|execute", {
      db: this.path,
      query,
      values: bindValues,
    });
    if (!isQueryResult(answer)) throw `unexpected answer of execute: ${JSON.stringify(answer)}`;
    return answer;
  }

  // Runs one statement and answers its rows.
  async select<T = Row>(query: string, bindValues: unknown[] = []): Promise<T[]> {
    return rowObjects(await this.selectCompact(query, bindValues)) as T[];
  }

  // The same rows as sent, for a long listing that makes its own value of each row at once.
  async selectCompact(query: string, bindValues: unknown[] = []): Promise<CompactRows> {
    const answer = await callBridge("plugin:sql|select", {
      db: this.path,
      query,
      values: bindValues,
    });
    if (!isCompactRows(answer)) throw `unexpected answer of select: ${JSON.stringify(answer)}`;
    return answer;
  }

  // The first row's first value as text ("" for no row or NULL). It comes as its bytes: a
  // text of many megabytes sent as JSON would hold the page up while it is parsed.
  async selectText(query: string, bindValues: unknown[] = []): Promise<string> {
    const answer = await callBridge("plugin:sql|select_text", {
      db: this.path,
      query,
      values: bindValues,
    });
    if (!(answer instanceof Uint8Array))
      throw `unexpected answer of select_text: ${JSON.stringify(answer)}`;
    return utf8.decode(answer);
  }

  // Unregisters the database; its connections close once native commands let go.
  async close(): Promise<void> {
    await callBridge("plugin:sql|close", { db: this.path });
  }
}

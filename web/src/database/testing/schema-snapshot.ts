// Reads a database's schema into the shape of schema.golden.json, so a test can compare the
// two directly. Everything is read through pragma table functions with bound names.

import type { Database } from "@/lib/shell";

/** [name, declared type, NOT NULL, default as SQL text or null, position in the primary key or 0] */
export type ColumnShape = [string, string, boolean, string | null, number];
/** [column, parent table, parent column, ON DELETE action] */
export type ForeignKeyShape = [string, string, string, string];

export interface IndexShape {
  name: string;
  columns: string[];
  unique?: true;
  where?: string;
}

export interface TableShape {
  columns: ColumnShape[];
  foreignKeys?: ForeignKeyShape[];
  unique?: string[][];
  checks?: string[];
  indexes?: IndexShape[];
}

export interface SchemaShape {
  virtualTables: Record<string, string>;
  tables: Record<string, TableShape>;
}

/** Facts every table must satisfy beyond its shape; listed as violations, empty when all hold. */
export interface SchemaConventions {
  violations: string[];
}

type TableListRow = {
  name: string;
  type: string;
  wr: number;
  strict: number;
};

/** Collapses white space so that line breaks in a definition do not matter. */
export function normalizeSql(text: string): string {
  return text.replace(/\s+/g, " ").replace(/\(\s+/g, "(").replace(/\s+\)/g, ")").trim();
}

/** The CHECK expressions of a CREATE TABLE text, in declaration order, without their outer brackets. */
export function checkExpressions(createSql: string): string[] {
  const checks: string[] = [];
  let i = 0;
  while (i < createSql.length) {
    const ch = createSql[i];
    if (ch === "'" || ch === '"' || ch === "`") {
      i = skipQuoted(createSql, i, ch);
      continue;
    }
    if (ch === "[") {
      i = createSql.indexOf("]", i) + 1;
      continue;
    }
    if (
      /^check\b/i.test(createSql.slice(i, i + 6)) &&
      (i === 0 || !/\w/.test(createSql.charAt(i - 1)))
    ) {
      let j = i + 5;
      while (/\s/.test(createSql.charAt(j))) j++;
      if (createSql[j] === "(") {
        const end = matchingBracket(createSql, j);
        checks.push(normalizeSql(createSql.slice(j + 1, end)));
        i = end + 1;
        continue;
      }
    }
    i++;
  }
  return checks;
}

function skipQuoted(text: string, start: number, quote: string): number {
  let i = start + 1;
  while (i < text.length) {
    if (text[i] === quote) {
      if (text[i + 1] === quote) i += 2;
      else return i + 1;
    } else i++;
  }
  return i;
}

function matchingBracket(text: string, open: number): number {
  let depth = 0;
  let i = open;
  while (i < text.length) {
    const ch = text[i];
    if (ch === "'" || ch === '"' || ch === "`") {
      i = skipQuoted(text, i, ch);
      continue;
    }
    if (ch === "(") depth++;
    if (ch === ")" && --depth === 0) return i;
    i++;
  }
  throw new Error(`unbalanced brackets in: ${text}`);
}

async function indexColumns(db: Database, index: string): Promise<string[]> {
  const rows = await db.select<{ name: string | null; desc: number; key: number }>(
    "SELECT name, desc, key FROM pragma_index_xinfo(?) ORDER BY seqno",
    [index],
  );
  return rows
    .filter((r) => r.key === 1)
    .map((r) => `${r.name ?? "<expr>"}${r.desc ? " DESC" : ""}`);
}

async function readTable(
  db: Database,
  name: string,
  createSql: string,
  violations: string[],
): Promise<TableShape> {
  const columns = await db.select<{
    name: string;
    type: string;
    notnull: number;
    dflt_value: string | null;
    pk: number;
    hidden: number;
  }>(
    'SELECT name, type, "notnull", dflt_value, pk, hidden FROM pragma_table_xinfo(?) ORDER BY cid',
    [name],
  );
  const shape: TableShape = {
    columns: columns.map((c) => [c.name, c.type, c.notnull === 1, c.dflt_value, c.pk]),
  };
  for (const c of columns)
    if (c.hidden !== 0) violations.push(`${name}.${c.name} is a hidden column`);

  // Both the foreign-key and the index pragma number the newest entry first; the shapes list
  // them in declaration order.
  const fks = await db.select<{
    id: number;
    from: string;
    table: string;
    to: string | null;
    on_update: string;
    on_delete: string;
    match: string;
  }>(
    'SELECT id, "from", "table", "to", on_update, on_delete, match FROM pragma_foreign_key_list(?) ORDER BY id DESC, seq',
    [name],
  );
  if (fks.length > 0) {
    shape.foreignKeys = fks.map((f) => [f.from, f.table, f.to ?? "<primary key>", f.on_delete]);
    for (const f of fks) {
      if (f.on_update !== "NO ACTION" || f.match !== "NONE")
        violations.push(`${name}.${f.from}: unexpected ON UPDATE or MATCH`);
    }
  }

  const indexes = await db.select<{
    seq: number;
    name: string;
    unique: number;
    origin: string;
    partial: number;
  }>('SELECT seq, name, "unique", origin, partial FROM pragma_index_list(?)', [name]);
  indexes.sort((a, b) => b.seq - a.seq);
  const unique: string[][] = [];
  const named: IndexShape[] = [];
  const pkColumns = shape.columns
    .filter((c) => c[4] > 0)
    .sort((a, b) => a[4] - b[4])
    .map((c) => c[0]);
  let pkIndexSeen = false;
  for (const index of indexes) {
    const cols = await indexColumns(db, index.name);
    if (index.origin === "pk") {
      pkIndexSeen = true;
      if (cols.join() !== pkColumns.join())
        violations.push(`${name}: primary-key index on (${cols}) but key (${pkColumns})`);
    } else if (index.origin === "u") {
      unique.push(cols);
    } else {
      const entry: IndexShape = { name: index.name, columns: cols };
      if (index.unique) entry.unique = true;
      if (index.partial) {
        const [row] = await db.select<{ sql: string }>(
          "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?",
          [index.name],
        );
        const sql = row?.sql ?? "";
        const where = /\)\s+WHERE\s+([\s\S]*)$/i.exec(sql);
        entry.where = where ? normalizeSql(where[1]!) : `<unreadable: ${sql}>`;
      }
      named.push(entry);
    }
  }
  if (pkColumns.length > 0 && !pkIndexSeen)
    violations.push(`${name}: primary key without its automatic index (INTEGER PRIMARY KEY?)`);
  if (unique.length > 0) shape.unique = unique;
  const checks = checkExpressions(createSql);
  if (checks.length > 0) shape.checks = checks;
  if (named.length > 0) shape.indexes = named;
  return shape;
}

/** The schema of the main database, plus violations of the shared table conventions. */
export async function readSchema(db: Database): Promise<SchemaShape & SchemaConventions> {
  const violations: string[] = [];
  const list = await db.select<TableListRow>(
    "SELECT name, type, wr, strict FROM pragma_table_list WHERE schema = 'main'",
  );
  const kinds = new Map(list.map((t) => [t.name, t]));
  const objects = await db.select<{ type: string; name: string; sql: string | null }>(
    "SELECT type, name, sql FROM sqlite_master ORDER BY name",
  );
  const schema: SchemaShape & SchemaConventions = { virtualTables: {}, tables: {}, violations };
  for (const object of objects) {
    if (object.type === "view" || object.type === "trigger")
      violations.push(`${object.type} ${object.name} exists`);
    if (object.type !== "table" || object.name.startsWith("sqlite_")) {
      if (object.name === "sqlite_sequence") violations.push("a table uses AUTOINCREMENT");
      continue;
    }
    const kind = kinds.get(object.name);
    if (kind?.type === "shadow") continue;
    if (kind?.type === "virtual") {
      schema.virtualTables[object.name] = object.sql ?? "";
      continue;
    }
    if (kind && (kind.wr !== 0 || kind.strict !== 0))
      violations.push(`${object.name} is WITHOUT ROWID or STRICT`);
    schema.tables[object.name] = await readTable(db, object.name, object.sql ?? "", violations);
  }
  return schema;
}

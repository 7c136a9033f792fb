// What the migration runner reads from a migration's text alone. The rules look at plain
// text: "--" comments end at the line's end and semicolons split statements, so migration
// texts keep both out of string literals.

const NAME = "([A-Za-z_][A-Za-z0-9_]*)";

// Whole-word BEGIN anywhere in the raw text, comments included: such a migration opens and
// commits its own transaction.
const BEGIN_WORD = /(?:^|[^A-Za-z0-9_])begin(?![A-Za-z0-9_])/i;
const ADD_COLUMN = new RegExp(`^ALTER\\s+TABLE\\s+${NAME}\\s+ADD\\s+COLUMN\\s+${NAME}\\b`, "i");
const CREATE_TABLE = new RegExp(`^CREATE\\s+TABLE\\s+IF\\s+NOT\\s+EXISTS\\s+${NAME}\\b`, "i");
const CREATE_INDEX = new RegExp(
  `^CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+IF\\s+NOT\\s+EXISTS\\s+${NAME}\\s+ON\\s+${NAME}\\b`,
  "i",
);
const DROP_TABLE = new RegExp(`^DROP\\s+TABLE\\s+(?:IF\\s+EXISTS\\s+)?[\`"[]?${NAME}`, "i");

function withoutComments(sql: string): string {
  return sql.replace(/--[^\n]*/g, "");
}

// The statements of a script: comments removed, split at semicolons, trimmed, blanks dropped.
function statements(sql: string): string[] {
  return withoutComments(sql)
    .split(";")
    .map((s) => s.trim())
    .filter((s) => s.length > 0);
}

export function isSelfTransactional(sql: string): boolean {
  return BEGIN_WORD.test(sql);
}

// The (table, column) pairs of a migration made only of ALTER TABLE … ADD COLUMN, else null.
export function parseAddColumnOnly(sql: string): { table: string; column: string }[] | null {
  const pieces = statements(sql);
  if (pieces.length === 0) return null;
  const pairs: { table: string; column: string }[] = [];
  for (const piece of pieces) {
    const m = ADD_COLUMN.exec(piece);
    if (!m) return null;
    pairs.push({ table: m[1]!, column: m[2]! });
  }
  return pairs;
}

// The tables of a migration made only of CREATE TABLE IF NOT EXISTS and
// CREATE [UNIQUE] INDEX IF NOT EXISTS, else null. Only indexes: an empty list.
export function parseCreateOnly(sql: string): { tables: string[] } | null {
  const pieces = statements(sql);
  if (pieces.length === 0) return null;
  const tables: string[] = [];
  for (const piece of pieces) {
    const table = CREATE_TABLE.exec(piece);
    if (table) {
      tables.push(table[1]!);
      continue;
    }
    if (!CREATE_INDEX.test(piece)) return null;
  }
  return { tables };
}

// The tables a migration drops.
export function droppedTables(sql: string): string[] {
  const names: string[] = [];
  for (const piece of withoutComments(sql).split(";")) {
    const m = DROP_TABLE.exec(piece.trim());
    if (m) names.push(m[1]!);
  }
  return names;
}

// One schema migration: its version and its SQL script (statements ended by semicolons,
// with optional "--" line comments).
export interface SchemaMigration {
  version: number;
  sql: string;
}

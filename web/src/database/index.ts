// The database: its opening and migration engine, the migration list, and the batch command.
export { APP_DB_URL, getDatabase } from "./open";
export { runMigrations, healSchemaDrift, columnExists, lastDropVersions } from "./migrate";
export { parseAddColumnOnly, parseCreateOnly, droppedTables, isSelfTransactional } from "./parse";
export { executeBatch, type BatchStatement } from "./batch";
export { readSetting, writeSetting } from "./settings";
export { MIGRATIONS } from "./migrations";
export type { SchemaMigration } from "./types";

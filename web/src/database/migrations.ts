import type { SchemaMigration } from "./types";

// Every migration of the schema, in ascending version order: the order of application.
export const MIGRATIONS: SchemaMigration[] = [];

// The database as the knowledge base's page-state records use it: rows to read, and
// statement batches that commit as a whole. Outside the desktop shell there is nothing.
import { isDesktopApp, type Row } from "@/lib/shell";
import { executeBatch, getDatabase, type BatchStatement } from "@/database";

export const pageStateDb = {
  async select<T extends Row = Row>(sql: string, values: unknown[] = []): Promise<T[]> {
    if (!isDesktopApp()) return [];
    const db = await getDatabase();
    return db.select<T>(sql, values);
  },

  // Rejects with the batch command's error text; nothing of a failed batch stays.
  async executeBatch(statements: BatchStatement[]): Promise<void> {
    if (!isDesktopApp() || statements.length === 0) return;
    // Like every first data access, this one opens (and migrates) the database.
    await getDatabase();
    await executeBatch(statements);
  },
};

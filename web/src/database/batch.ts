// The native batch command: statements run in one transaction that fails as a whole.
import { invoke } from "@/lib/shell";

// One statement; `expected_rows` (the rows it must change) keeps its snake_case wire name.
export interface BatchStatement {
  sql: string;
  params?: unknown[];
  expected_rows?: number | null;
}

// Resolves once the batch has committed; rejects with the command's error text.
export async function executeBatch(statements: BatchStatement[]): Promise<void> {
  await invoke("db_execute_batch", { statements });
}

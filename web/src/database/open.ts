// The front end's one handle on the database: opened, set up and migrated once per page
// load; a failed open is forgotten, so the next caller tries again.
import { Database } from "@/lib/shell";
import { runMigrations } from "./migrate";

export const APP_DB_URL = "sqlite:ostrelume.db";

let opening: Promise<Database> | null = null;

async function open(): Promise<Database> {
  const db = await Database.load(APP_DB_URL);
  await db.execute("PRAGMA foreign_keys = ON");
  await db.execute("PRAGMA journal_mode = WAL");
  await db.execute("PRAGMA busy_timeout = 5000");
  await runMigrations(db);
  return db;
}

// Concurrent first callers share one open.
export function getDatabase(): Promise<Database> {
  if (opening) return opening;
  const attempt = open();
  opening = attempt;
  attempt.catch(() => {
    if (opening === attempt) opening = null;
  });
  return attempt;
}

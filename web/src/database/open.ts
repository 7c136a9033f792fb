// The front end's one handle on the database: opened, set up and migrated once per page
// load; a failed open is forgotten, so the next caller tries again.
import { Database } from "@/lib/shell";
import { runMigrations } from "./migrate";

export const APP_DB_URL = "sqlite:ostrelume.db";

let opening: Promise<Database> | null = null;

// The open's span, named for the first-open benchmark (the page opens the database as it starts).
const OPEN_MEASURE = "vantle:database-open";

async function open(): Promise<Database> {
  const start = performance.now();
  const db = await Database.load(APP_DB_URL);
  await db.execute("PRAGMA foreign_keys = ON");
  await db.execute("PRAGMA journal_mode = WAL");
  await db.execute("PRAGMA busy_timeout = 5000");
  await runMigrations(db);
  performance.measure(OPEN_MEASURE, { start });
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

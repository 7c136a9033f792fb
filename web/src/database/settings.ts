// Rows of the key-value settings table.
import { getDatabase } from "./open";

// The stored value, or null when the key has no row.
export async function readSetting(key: string): Promise<string | null> {
  const db = await getDatabase();
  const rows = await db.select<{ value: string }>("SELECT value FROM settings WHERE key = ?", [
    key,
  ]);
  return rows[0]?.value ?? null;
}

export async function writeSetting(key: string, value: string): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    [key, value],
  );
}

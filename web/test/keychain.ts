// The real test keychain of scripts/test-env.sh, seen from the outside through secret-tool,
// and the settings rows that older versions kept keys in. For harness suites.
import { getDatabase } from "@/database";
import { clearKey, lookupKey, storeKey } from "../../e2e/lib/keychain.mjs";

export const KEY_PROVIDERS = [
  "deepseek",
  "siliconflow",
  "siliconflow-proxy",
  "dashscope",
  "tavily",
  "bocha",
];

// The stored key, or null when there is no entry.
export function lookup(service: string, account: string): string | null {
  return lookupKey(account, service);
}

export function seed(service: string, account: string, value: string): void {
  storeKey(account, value, service);
}

export function clearKeychain(): void {
  for (const p of KEY_PROVIDERS)
    for (const service of ["vantle", "ostrelume"]) clearKey(p, service);
}

// An empty settings table, as the schema defines it.
export async function emptySettings(): Promise<void> {
  const db = await getDatabase();
  await db.execute(
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
  );
  await db.execute("DELETE FROM settings");
}

export async function settingsRows(): Promise<Record<string, string>> {
  const db = await getDatabase();
  const rows = await db.select<{ key: string; value: string }>(
    "SELECT key, value FROM settings ORDER BY key",
  );
  return Object.fromEntries(rows.map((r) => [r.key, r.value]));
}

export async function insertRow(key: string, value: string): Promise<void> {
  const db = await getDatabase();
  await db.execute("INSERT INTO settings (key, value) VALUES (?, ?)", [key, value]);
}

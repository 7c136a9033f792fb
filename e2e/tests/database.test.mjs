import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { invokeInPage, withApp } from "../lib/app.mjs";

test("the page opens the database in the configuration folder, and commands then share it", async (t) => {
  // The first start of the front end looks for keys, older settings rows included, and so
  // may open the database itself; a later start, with the key onboarding dismissed, leaves
  // the database to the page.
  const home = mkdtempSync(path.join(tmpdir(), "vantle-e2e-database-"));
  t.after(() => rmSync(home, { recursive: true, force: true }));
  await withApp(t, async () => {}, { home });
  rmSync(path.join(home, "config"), { recursive: true, force: true });
  await withApp(t, async ({ session, dirs }) => {
    const batch = { statements: [{ sql: "INSERT INTO e2e VALUES (?)", params: [2] }] };
    assert.deepEqual(await invokeInPage(session, "db_execute_batch", batch), {
      ok: false,
      error: "Database not loaded: sqlite:ostrelume.db",
    });
    const opened = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__vantle_e2e.getDatabase().then(async (db) => {
        const mode = await db.select("PRAGMA journal_mode");
        await db.execute("CREATE TABLE e2e (v INTEGER)");
        const insert = await db.execute("INSERT INTO e2e VALUES (?)", [1]);
        done({ ok: true, mode, insert });
      }, (error) => done({ ok: false, error: String(error) }));
    `);
    assert.deepEqual(opened, {
      ok: true,
      mode: [{ journal_mode: "wal" }],
      insert: { rowsAffected: 1, lastInsertId: 1 },
    });
    assert.ok(existsSync(path.join(dirs.config, "app.vantle", "ostrelume.db")));
    assert.deepEqual(await invokeInPage(session, "db_execute_batch", batch), {
      ok: true,
      value: null,
    });
    const rows = await invokeInPage(session, "plugin:sql|select", {
      db: "sqlite:ostrelume.db",
      query: "SELECT v FROM e2e ORDER BY v",
    });
    assert.deepEqual(rows, { ok: true, value: [{ v: 1 }, { v: 2 }] });
  });
});

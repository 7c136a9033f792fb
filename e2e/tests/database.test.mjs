import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { invokeInPage, withApp } from "../lib/app.mjs";

test("the page opens the database in the configuration folder, and commands then share it", async (t) => {
  await withApp(t, async ({ session, dirs }) => {
    // The shell's start-up opens the database (the feed store loads its subscriptions); once
    // the page has closed it, commands find none.
    const closed = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__vantle_e2e.getDatabase().then((db) => db.close()).then(() => done(null), (e) => done(String(e)));
    `);
    assert.equal(closed, null);
    const batch = { statements: [{ sql: "INSERT INTO e2e VALUES (?)", params: [2] }] };
    assert.deepEqual(await invokeInPage(session, "db_execute_batch", batch), {
      ok: false,
      error: "Database not loaded: sqlite:ostrelume.db",
    });
    assert.deepEqual(
      await invokeInPage(session, "plugin:sql|load", { db: "sqlite:ostrelume.db" }),
      {
        ok: true,
        value: "sqlite:ostrelume.db",
      },
    );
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
    assert.ok(existsSync(path.join(dirs.config, "app.vantle.Vantle", "ostrelume.db")));
    assert.deepEqual(await invokeInPage(session, "db_execute_batch", batch), {
      ok: true,
      value: null,
    });
    const rows = await session.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__vantle_e2e.getDatabase().then((db) => db.select("SELECT v FROM e2e ORDER BY v")).then(done, (e) => done(String(e)));
    `);
    assert.deepEqual(rows, [{ v: 1 }, { v: 2 }]);
  });
});

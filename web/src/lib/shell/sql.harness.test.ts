import { describe, expect, it } from "vitest";
import { Database, isDesktopApp } from "./index";

describe("the SQL bridge from the page", () => {
  it("maps values both ways and keeps the column order", async () => {
    expect(isDesktopApp()).toBe(true);
    const db = await Database.load("sqlite:values.db");
    expect(db.path).toBe("sqlite:values.db");
    await db.execute("CREATE TABLE v (z, a, m)");
    const first = await db.execute("INSERT INTO v VALUES (?, ?, ?), ($4, $5, $6)", [
      7,
      2.5,
      true,
      null,
      { tags: ["x"] },
      "栖页",
    ]);
    expect(first).toEqual({ rowsAffected: 2, lastInsertId: 2 });
    const rows = await db.select(
      "SELECT z, a, m, typeof(z) AS tz, typeof(a) AS ta, typeof(m) AS tm FROM v ORDER BY rowid",
    );
    expect(rows).toEqual([
      { z: 7, a: 2.5, m: 1, tz: "integer", ta: "real", tm: "integer" },
      { z: null, a: '{"tags":["x"]}', m: "栖页", tz: "null", ta: "text", tm: "text" },
    ]);
    expect(Object.keys(rows[0]!)).toEqual(["z", "a", "m", "tz", "ta", "tm"]);
    expect(
      await db.select("SELECT x'00ff' AS b, $2 AS second, $1 AS first", ["one", "two"]),
    ).toEqual([{ b: [0, 255], second: "two", first: "one" }]);
    // The rows travel with their column names once and are rebuilt the way JSON objects
    // would be: a repeated name keeps its first place and its last value; "__proto__" is
    // an own key, not the prototype.
    const [odd] = await db.select<Record<string, unknown>>(
      `SELECT 1 AS a, 2 AS b, 3 AS a, 'p' AS "__proto__"`,
    );
    expect(Object.keys(odd!)).toEqual(["a", "b", "__proto__"]);
    expect(odd!.a).toBe(3);
    expect(Object.getPrototypeOf(odd)).toBe(Object.prototype);
    expect(Object.getOwnPropertyDescriptor(odd, "__proto__")?.value).toBe("p");
    expect(await db.select("SELECT 1 AS a WHERE 0")).toEqual([]);
  });

  it("reads one text whole, byte-order mark and all", async () => {
    const db = await Database.load("sqlite:text.db");
    await db.execute("CREATE TABLE t (k, v)");
    const stored = '\ufeff栖页 😀\n"<b>" end';
    await db.execute("INSERT INTO t VALUES (1, ?), (2, NULL)", [stored]);
    const read = (k: number) => db.selectText("SELECT v FROM t WHERE k = ?", [k]);
    expect(await read(1)).toBe(stored);
    expect(await read(2)).toBe("");
    expect(await read(3)).toBe("");
    await expect(db.selectText("SELECT * FROM missing")).rejects.toBe("no such table: missing");
  });

  it("rejects with SQLite's own text and refuses files outside the folder", async () => {
    const db = await Database.load("sqlite:errors.db");
    await expect(db.execute("CREATE TABLE t (x); CREATE TABLE t (x);")).rejects.toBe(
      "table t already exists",
    );
    await expect(db.select("SELECT * FROM missing")).rejects.toBe("no such table: missing");
    await expect(Database.load("sqlite:../outside.db")).rejects.toBe(
      'invalid connection string "sqlite:../outside.db": expected "sqlite:" followed by a file name without a folder',
    );
  });
});

import { describe, expect, it } from "vitest";
import { droppedTables, isSelfTransactional, parseAddColumnOnly, parseCreateOnly } from "./parse";

describe("migration classification", () => {
  it.each([
    ["BEGIN;\nCREATE TABLE a (x);\nCOMMIT;", true],
    ["-- begin the rebuild\nCREATE TABLE a (x);", true],
    ["PRAGMA foreign_keys = OFF;\nbegin immediate;", true],
    ["CREATE TABLE beginnings (x);", false],
    ["CREATE TABLE a (x_begin INTEGER, begin_at INTEGER);", false],
    ["UPDATE t SET v = 'Begin2';", false],
  ])("whole-word BEGIN in %j: %s", (sql, expected) => {
    expect(isSelfTransactional(sql)).toBe(expected);
  });

  it.each([
    ["ALTER TABLE books ADD COLUMN source_url TEXT;", [{ table: "books", column: "source_url" }]],
    [
      "-- two columns\nalter  table\tmm_book_status add\n column embedding_status TEXT DEFAULT 'pending';\nALTER TABLE mm_book_status ADD COLUMN embedding_model TEXT;\n",
      [
        { table: "mm_book_status", column: "embedding_status" },
        { table: "mm_book_status", column: "embedding_model" },
      ],
    ],
    ["ALTER TABLE books ADD COLUMN a TEXT;\nCREATE INDEX IF NOT EXISTS i ON books(a);", null],
    ["ALTER TABLE books RENAME COLUMN a TO b;", null],
    ["ALTER TABLE books ADD source_url TEXT;", null],
    ['ALTER TABLE "books" ADD COLUMN a TEXT;', null],
    ["-- only a comment;\n ; ", null],
  ])("add-column-only %j", (sql, expected) => {
    expect(parseAddColumnOnly(sql)).toEqual(expected);
  });

  it.each([
    [
      "CREATE TABLE IF NOT EXISTS feeds (id TEXT PRIMARY KEY);\nCREATE TABLE IF NOT EXISTS feed_items(id TEXT);\n" +
        "CREATE UNIQUE INDEX IF NOT EXISTS u ON feed_items (id);\ncreate index if not exists i on feeds(id); -- tail",
      { tables: ["feeds", "feed_items"] },
    ],
    ["CREATE INDEX IF NOT EXISTS i ON feeds(id);", { tables: [] }],
    ["CREATE TABLE feeds (id TEXT);", null],
    ["CREATE VIRTUAL TABLE IF NOT EXISTS f USING fts5(t);", null],
    ["CREATE TABLE IF NOT EXISTS a (x);\nINSERT INTO a VALUES (1);", null],
    ["CREATE TABLE IF NOT EXISTS a (x);\nDROP TABLE b;", null],
    ["CREATE INDEX i ON a(x);", null],
    ["", null],
  ])("create-only %j", (sql, expected) => {
    expect(parseCreateOnly(sql)).toEqual(expected);
  });

  it("finds dropped tables in every quoting", () => {
    const sql = [
      "DROP TABLE a",
      "drop table if exists `b`",
      'DROP TABLE "c"',
      "DROP TABLE IF EXISTS [d]",
      "-- DROP TABLE e",
      "DROP INDEX f",
      "DELETE FROM g",
    ].join(";\n");
    expect(droppedTables(sql)).toEqual(["a", "b", "c", "d"]);
  });
});

// Pieces of SQL that several migration texts share, kept byte-identical across them.

/** Exactly one of `book_id` and `project_id` is set: the row lives on a book's canvas or a project's. */
export const ANCHOR_CHECK = "CHECK ( ((book_id IS NOT NULL) + (project_id IS NOT NULL)) = 1 )";

/** The current time in milliseconds, at whole-second resolution. */
export const NOW_MS = "CAST(strftime('%s','now') AS INTEGER) * 1000";

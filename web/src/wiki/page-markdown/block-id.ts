// A block id names one paragraph, heading or list item so that other pages can cite it. In
// Markdown it ends the block's last line as " ^id"; in the editor it is the `blockId`
// attribute of a paragraph or heading.
export const BLOCK_ID_PATTERN = /^[a-z0-9]{4,12}$/;

// The id at the end of a line, with the blank or tab that must stand before it.
export const TRAILING_BLOCK_ID = /[ \t]\^([a-z0-9]{4,12})[ \t]*$/;

export function isBlockId(value: unknown): value is string {
  return typeof value === "string" && BLOCK_ID_PATTERN.test(value);
}

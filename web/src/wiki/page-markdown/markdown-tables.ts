// Writing tables: a table nobody changed gives back its source (compared in a normal form
// that ignores padding and the length of the delimiter dashes); otherwise it is written in
// padded rows.
import type { DocNode } from "./document";
import type { WriteContext } from "./markdown-serialize";
import { readsAsSource } from "./source-unchanged";
import { tableRowCells } from "./table-rows";

const ALIGNMENT_ROW: Record<string, string> = {
  left: ":---",
  right: "---:",
  center: ":---:",
};

const writeRow = (cells: string[]) => `| ${cells.join(" | ")} |`;

// A cell's blocks on one line: line breaks become "<br>", and a "|" of the text is escaped
// so that it does not split the cell.
function cellText(cell: DocNode, context: WriteContext): string {
  return (cell.content ?? [])
    .map((block) => context.block(block))
    .join("")
    .replace(/[ \t]*\n[ \t]*/g, "<br>")
    .trim()
    .replace(/(?<!\\)\|/g, "\\|");
}

function newTable(table: DocNode, context: WriteContext): string {
  const rows = table.content ?? [];
  const columns = Math.max(0, ...rows.map((row) => row.content?.length ?? 0));
  const grid = rows.map((row) => {
    const cells = (row.content ?? []).map((cell) => cellText(cell, context));
    while (cells.length < columns) cells.push("");
    return cells;
  });
  const headed = rows[0]?.content?.some((cell) => cell.type === "tableHeader") ?? false;
  const header = headed ? grid[0]! : new Array<string>(columns).fill("");
  const body = headed ? grid.slice(1) : grid;
  const alignments = Array.from({ length: columns }, (_, column) => {
    for (const row of rows) {
      const align = row.content?.[column]?.attrs?.align;
      const written = typeof align === "string" ? ALIGNMENT_ROW[align] : undefined;
      if (written !== undefined) return written;
    }
    return "---";
  });
  return [writeRow(header), writeRow(alignments), ...body.map(writeRow)].join("\n");
}

const DELIMITER_CELL = /^:?-+:?$/;

// The source in the written form: rows trimmed and re-padded, delimiter dashes as "---".
export function tableNormalForm(source: string): string {
  return source
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => {
      let cells = tableRowCells(line);
      if (cells.every((cell) => DELIMITER_CELL.test(cell)))
        cells = cells.map((cell) => cell.replace(/-+/, "---"));
      return writeRow(cells);
    })
    .join("\n");
}

export function writeTable(table: DocNode, context: WriteContext): string {
  const written = newTable(table, context);
  const raw = table.attrs?.wikiRaw;
  if (typeof raw !== "string" || raw === "") return written;
  return tableNormalForm(raw) === written || readsAsSource(raw, table) ? raw : written;
}

// The cells of a Markdown table row as its source spells them: trimmed, without the outer
// pipes, split at every pipe that no backslash escapes.
export function tableRowCells(line: string): string[] {
  let row = line.trim();
  if (row.startsWith("|")) row = row.slice(1);
  if (row.endsWith("|") && !row.endsWith("\\|")) row = row.slice(0, -1);
  return row.split(/(?<!\\)\|/).map((cell) => cell.trim());
}

// The text of a caught value: an Error's message, anything else (the shell rejects with the
// error string itself) as text.
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

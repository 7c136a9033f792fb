// The text of a caught value: an Error's message, a plain object's string `message` (some
// libraries reject with {message, stack}), anything else (the shell rejects with the error
// string itself) as text.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && "message" in error) {
    const { message } = error as { message: unknown };
    if (typeof message === "string") return message;
  }
  return String(error);
}

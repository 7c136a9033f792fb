// The keys of the editor's one-line inputs (formula source, image address): Enter closes
// and keeps the text, Escape closes and drops it; keys of a running composition are left
// to the input method.
export function closeOnEnterOrEscape(event: KeyboardEvent, close: (keep: boolean) => void): void {
  if (event.isComposing) return;
  if (event.key !== "Enter" && event.key !== "Escape") return;
  event.preventDefault();
  close(event.key === "Enter");
}

// Whether the API-key settings dialog is open: the shell mounts the dialog, and any view
// whose failure a key would mend (a missing or refused key) opens it from here.
import { createStore } from "@/lib/store";

export const keySettingsStore = createStore<{ open: boolean }>(() => ({ open: false }));

export function openKeySettings(): void {
  keySettingsStore.setState({ open: true });
}

export function setKeySettingsOpen(open: boolean): void {
  keySettingsStore.setState({ open });
}

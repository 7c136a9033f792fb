// The reader's font settings: shown at once when changed, then saved.
import { createStore } from "@/lib/store";
import { getReaderSettings, saveReaderSettings } from "@/library/library-repository";
import { DEFAULT_READER_SETTINGS, type ReaderSettings } from "@/library/types";

export interface ReaderSettingsState {
  reader: ReaderSettings;
  loaded: boolean;
  load(): Promise<void>;
  // Rejects when saving fails; the new value stays shown.
  update(patch: Partial<ReaderSettings>): Promise<void>;
}

export const readerSettingsStore = createStore<ReaderSettingsState>((set, get) => ({
  reader: { ...DEFAULT_READER_SETTINGS },
  loaded: false,
  async load() {
    set({ reader: await getReaderSettings(), loaded: true });
  },
  async update(patch) {
    set({ reader: { ...get().reader, ...patch } });
    await saveReaderSettings(patch);
  },
}));

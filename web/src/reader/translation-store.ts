// The selection bubble of the readers, the saved translations loaded so far (each book's
// newest first), and the language-model key the readers translate with.
import { getDeepSeekKey, setDeepSeekKey } from "@/ai/api-keys";
import type { TranslationResult } from "@/ai/translate";
import { createStore } from "@/lib/store";
import {
  deleteTranslation,
  insertTranslation,
  listBookTranslations,
  type Translation,
  type TranslationInput,
} from "./translations";

export interface BubbleState {
  // The card is shown.
  visible: boolean;
  // The action bar is shown.
  showActionBar: boolean;
  x: number;
  y: number;
  yBottom: number;
  selectedText: string;
  cfiRange: string;
  contextSentence: string;
  result: TranslationResult | null;
  loading: boolean;
  error: string | null;
  // The row saved from this card.
  savedId: string | null;
}

export const CLOSED_BUBBLE: BubbleState = {
  visible: false,
  showActionBar: false,
  x: 0,
  y: 0,
  yBottom: 0,
  selectedText: "",
  cfiRange: "",
  contextSentence: "",
  result: null,
  loading: false,
  error: null,
  savedId: null,
};

export interface TranslationState {
  allTranslations: Translation[];
  bubble: BubbleState;
  apiKey: string;
  loadBookTranslations(bookId: string): Promise<void>;
  save(translation: TranslationInput): Promise<Translation>;
  remove(id: string): Promise<void>;
  setBubble(patch: Partial<BubbleState>): void;
  closeBubble(): void;
  loadApiKey(): Promise<void>;
  // The key held, or when none is held yet the keychain's (read when a reader opens, it may
  // still be on its way); "" when there is none.
  currentApiKey(): Promise<string>;
  // Rejects when the keychain write fails; the key in use then stays as it was.
  setApiKey(key: string): Promise<void>;
}

// The keychain read under way, if any.
let reading: Promise<void> | null = null;

export const translationStore = createStore<TranslationState>((set, get) => ({
  allTranslations: [],
  bubble: { ...CLOSED_BUBBLE },
  apiKey: "",

  async loadBookTranslations(bookId) {
    const rows = await listBookTranslations(bookId);
    set((s) => ({
      allTranslations: [...rows, ...s.allTranslations.filter((t) => t.bookId !== bookId)],
    }));
  },

  async save(translation) {
    const stored = await insertTranslation(translation);
    set((s) => ({ allTranslations: [stored, ...s.allTranslations] }));
    return stored;
  },

  async remove(id) {
    await deleteTranslation(id);
    set((s) => ({ allTranslations: s.allTranslations.filter((t) => t.id !== id) }));
  },

  setBubble(patch) {
    set({ bubble: { ...get().bubble, ...patch } });
  },

  closeBubble() {
    set({ bubble: { ...CLOSED_BUBBLE } });
  },

  // One keychain read at a time: a reader opening and a translation pressed meanwhile share
  // it rather than queue a second one behind it (a slow keychain answers each in turn).
  loadApiKey() {
    reading ??= (async () => {
      try {
        const key = await getDeepSeekKey();
        if (key) set({ apiKey: key });
      } catch (e) {
        console.error("[keychain] Failed to read API key:", e);
      } finally {
        reading = null;
      }
    })();
    return reading;
  },

  async currentApiKey() {
    if (!get().apiKey) await get().loadApiKey();
    return get().apiKey;
  },

  async setApiKey(key) {
    await setDeepSeekKey(key);
    set({ apiKey: key });
  },
}));

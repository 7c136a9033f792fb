// What the reader shares with the chrome around it: immersive mode, and the element of the
// reader header into which reader views render their action buttons.
import { createStore } from "@/lib/store";

export interface ReaderChromeState {
  immersive: boolean;
  actionsSlot: HTMLElement | null;
  setActionsSlot(element: HTMLElement | null): void;
  setImmersive(on: boolean): void;
}

export const readerChromeStore = createStore<ReaderChromeState>((set) => ({
  immersive: false,
  actionsSlot: null,
  setActionsSlot(element) {
    set({ actionsSlot: element });
  },
  setImmersive(on) {
    set({ immersive: on });
  },
}));

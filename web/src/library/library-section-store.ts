// Which section of the library tab is shown; remembered per device.
import { createStore } from "@/lib/store";
import { readStorage, writeStorage } from "@/lib/web-storage";

export type LibrarySection = "shelf" | "subscriptions";

const SECTION_KEY = "vantle.library.section";

export interface LibrarySectionState {
  section: LibrarySection;
  setSection(section: LibrarySection): void;
}

export function storedLibrarySection(): LibrarySection {
  return readStorage(SECTION_KEY) === "subscriptions" ? "subscriptions" : "shelf";
}

export const librarySectionStore = createStore<LibrarySectionState>((set) => ({
  section: storedLibrarySection(),
  setSection(section) {
    writeStorage(SECTION_KEY, section);
    set({ section });
  },
}));

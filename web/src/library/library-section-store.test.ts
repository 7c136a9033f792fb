import { afterEach, describe, expect, it, vi } from "vitest";
import { librarySectionStore, storedLibrarySection } from "./library-section-store";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("library section", () => {
  it.each([
    ["subscriptions", "subscriptions"],
    ["shelf", "shelf"],
    ["Subscriptions", "shelf"],
    [null, "shelf"],
  ])("stored %j reads as %s", (stored, section) => {
    if (stored !== null) localStorage.setItem("vantle.library.section", stored);
    expect(storedLibrarySection()).toBe(section);
  });

  it("still switches when the storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    librarySectionStore.getState().setSection("subscriptions");
    expect(librarySectionStore.getState().section).toBe("subscriptions");
  });
});

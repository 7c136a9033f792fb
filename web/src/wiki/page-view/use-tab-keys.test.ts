import { describe, expect, it } from "vitest";
import { initialPageTabs, pageTabsReducer } from "./page-tabs";
import { tabKeyAction, type TabKey } from "./use-tab-keys";

let s = initialPageTabs("questions/q.md");
for (const rel of ["a", "b", "c"]) s = pageTabsReducer(s, { type: "open", rel });
const state = s;

function element(html: string): Element {
  const host = document.createElement("div");
  host.innerHTML = html;
  return host.querySelector("[data-target]")!;
}

const press = (patch: Partial<TabKey>): TabKey => ({
  key: "Escape",
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  target: document.body,
  ...patch,
});

describe("tab keys", () => {
  it.each<[string, Partial<TabKey>, unknown, boolean]>([
    ["Escape on the page closes the active tab", {}, { type: "close", tabId: "tab-3" }, false],
    ["Escape in a field stays there", { target: element("<input data-target>") }, null, false],
    [
      "Escape in the editor stays there",
      { target: element('<div contenteditable="true"><p data-target>x</p></div>') },
      null,
      false,
    ],
    [
      "Escape on a button stays there",
      { target: element("<button><span data-target>x</span></button>") },
      null,
      false,
    ],
    [
      "Ctrl+W closes and is taken",
      { key: "w", ctrlKey: true },
      { type: "close", tabId: "tab-3" },
      true,
    ],
    ["⌘W does the same", { key: "w", metaKey: true }, { type: "close", tabId: "tab-3" }, true],
    ["Ctrl+Alt+W is left alone", { key: "w", ctrlKey: true, altKey: true }, null, false],
    [
      "Ctrl+Shift+T reopens",
      { key: "T", ctrlKey: true, shiftKey: true },
      { type: "reopenClosed" },
      true,
    ],
    [
      "Ctrl+2 picks the second tab",
      { key: "2", ctrlKey: true },
      { type: "activate", pane: "pane-0", tabId: "tab-1" },
      true,
    ],
    [
      "Ctrl+9 picks the last tab",
      { key: "9", ctrlKey: true },
      { type: "activate", pane: "pane-0", tabId: "tab-3" },
      true,
    ],
    ["Ctrl+8 past the end does nothing but is taken", { key: "8", ctrlKey: true }, null, true],
    ["a plain letter is left alone", { key: "w" }, null, false],
  ])("%s", (_name, patch, action, consume) => {
    expect(tabKeyAction(press(patch), state)).toEqual({ action, consume });
  });

  it("never closes the pinned main tab", () => {
    const main = pageTabsReducer(state, { type: "activate", pane: "pane-0", tabId: "tab-0" });
    expect(tabKeyAction(press({ key: "w", ctrlKey: true }), main)).toEqual({
      action: null,
      consume: true,
    });
  });
});

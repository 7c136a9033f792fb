// @vitest-environment jsdom
// The page manager the rendition is given leaves nothing on the app's window once destroyed:
// a listener left there would hold the manager, its rendition and its book for good.
import { Rendition } from "epubjs";
import { afterEach, describe, expect, it, vi } from "vitest";
import { releasingViewManager } from "./epub-view-manager";

describe("releasingViewManager", () => {
  afterEach(() => vi.restoreAllMocks());

  it("removes every listener it put on the window when destroyed", () => {
    const listening = new Map<string, Set<unknown>>();
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    vi.spyOn(window, "addEventListener").mockImplementation((type, listener, options) => {
      if (!listening.has(type)) listening.set(type, new Set());
      listening.get(type)!.add(listener);
      add(type, listener, options);
    });
    vi.spyOn(window, "removeEventListener").mockImplementation((type, listener, options) => {
      listening.get(type)?.delete(listener);
      remove(type, listener, options);
    });
    const Manager = releasingViewManager(Rendition);
    const manager = new Manager({ settings: { flow: "paginated" }, queue: null, request: null });
    const element = document.createElement("div");
    document.body.append(element);
    (manager as unknown as { render(el: Element, size: object): void }).render(element, {
      width: 600,
      height: 400,
    });
    expect([...listening.values()].some((set) => set.size > 0)).toBe(true);
    manager.destroy();
    const left = [...listening].filter(([, set]) => set.size > 0).map(([type]) => type);
    expect(left).toEqual([]);
    expect(element.childElementCount).toBe(0);
    element.remove();
  });
});

// Routing-service addresses onto this device's instance, kept in web storage.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  DEFAULT_ROUTING_INSTANCE,
  ROUTING_INSTANCE_KEY,
  getRoutingInstance,
  isRoute,
  resolveFeedUrl,
  setRoutingInstance,
} from "./routing";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("routing-service addresses", () => {
  it.each([
    ["rsshub://github/x", true],
    ["  RSSHub://github/x", true],
    ["https://rsshub.app/github/x", false],
    ["rsshub:/github", false],
  ])("isRoute(%j) is %s", (address, route) => {
    expect(isRoute(address)).toBe(route);
  });

  it.each([
    ["rss.example.org/", "https://rss.example.org"],
    ["  HTTP://localhost:3001/rsshub//  ", "HTTP://localhost:3001/rsshub"],
    ["", DEFAULT_ROUTING_INSTANCE],
  ])("setRoutingInstance(%j) stores %j", (text, stored) => {
    expect(setRoutingInstance(text)).toBe(stored);
    expect(localStorage.getItem(ROUTING_INSTANCE_KEY)).toBe(stored);
    expect(getRoutingInstance()).toBe(stored);
  });

  it("resolves a route onto the instance, without the slashes after the scheme", () => {
    expect(resolveFeedUrl("rsshub:///github/issue/x")).toBe(
      `${DEFAULT_ROUTING_INSTANCE}/github/issue/x`,
    );
    setRoutingInstance("rss.example.org");
    expect(resolveFeedUrl(" rsshub://github/x ")).toBe("https://rss.example.org/github/x");
    expect(resolveFeedUrl("https://example.com/feed")).toBe("https://example.com/feed");
  });

  it("falls back to the default instance when web storage fails", () => {
    vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(setRoutingInstance("rss.example.org")).toBe("https://rss.example.org");
    expect(getRoutingInstance()).toBe(DEFAULT_ROUTING_INSTANCE);
  });
});

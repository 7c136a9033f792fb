import { afterEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { AppErrorBoundary } from "./AppErrorBoundary";

function Broken(): never {
  throw new Error("");
}

afterEach(() => vi.restoreAllMocks());

describe("AppErrorBoundary", () => {
  it("replaces the whole tree with the fallback, whose button reloads the page", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload });
    render(
      <AppErrorBoundary>
        <p>页面</p>
        <Broken />
      </AppErrorBoundary>,
    );
    expect(screen.queryByText("页面")).toBeNull();
    expect(screen.getByRole("heading", { name: "应用出错了" })).toBeTruthy();
    expect(screen.getByText("遇到了未预期的问题，请尝试重新加载")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "重新加载" }));
    expect(reload).toHaveBeenCalledOnce();
  });
});

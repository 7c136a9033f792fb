// Error toasts stay long enough to read and can be closed; a caller's own duration stands.
import { act, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, describe, expect, it, vi } from "vitest";
import { errorToastDuration, Toaster } from "./sonner";

afterEach(() => {
  act(() => void toast.dismiss());
  vi.useRealTimers();
});

describe("error toasts", () => {
  it.each([
    ["短句", 8_000],
    ["这".repeat(40), 10_000],
    ["这".repeat(500), 20_000],
  ])("%s stays %i ms", (text, ms) => {
    expect(errorToastDuration(text)).toBe(ms);
  });

  it("shows an error with a close button past the library's four seconds", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<Toaster />);
    act(() => void toast.error("无法连接到服务器"));
    expect(await screen.findByText("无法连接到服务器")).toBeTruthy();
    expect(screen.getByRole("button", { name: "关闭通知" })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(6_000));
    expect(screen.queryByText("无法连接到服务器")).not.toBeNull();
  });
});

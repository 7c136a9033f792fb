// A listener registers once per page, only inside the desktop shell, and tries again after
// a failed registration.
import { afterEach, expect, it, vi } from "vitest";
import { setTransport } from "@/lib/shell";
import { insideShell, outsideShell } from "../../test/inside-shell";
import { listenOnce } from "./listen-once";

afterEach(() => {
  setTransport(null);
  outsideShell();
  vi.restoreAllMocks();
});

it("registers once, and again only after a failure", async () => {
  const call = vi.fn(async () => null);
  setTransport({ call });
  const start = listenOnce("some-event", () => {}, "[tag]");
  expect(await start()).toBe(false);
  expect(call).not.toHaveBeenCalled();

  insideShell();
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  call.mockRejectedValueOnce(new Error("Load failed"));
  expect(await start()).toBe(false);
  expect(error).toHaveBeenCalledWith("[tag] 监听注册失败:", expect.any(Error));
  expect(await Promise.all([start(), start()])).toEqual([true, true]);
  expect(await start()).toBe(true);
  expect(call).toHaveBeenCalledTimes(2);
});

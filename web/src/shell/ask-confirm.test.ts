import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "@/lib/shell";
import { insideShell, outsideShell } from "../../test/inside-shell";
import { askConfirm } from "./ask-confirm";

// happy-dom has no dialogs of its own.
const confirm = vi.fn<(message?: string) => boolean>();
window.confirm = confirm;

afterEach(() => {
  confirm.mockReset();
  setTransport(null);
  outsideShell();
  vi.restoreAllMocks();
});

describe("askConfirm", () => {
  it.each([true, false])(
    "in a plain browser answers what window.confirm answers (%s)",
    async (answer) => {
      confirm.mockReturnValue(answer);
      await expect(askConfirm("离开？")).resolves.toBe(answer);
      expect(confirm).toHaveBeenCalledWith("离开？");
    },
  );

  it.each([
    [true, true],
    [false, false],
    ["确定", false],
  ])(
    "inside the shell asks the native message dialog; its answer %j means %s",
    async (pressed, answer) => {
      insideShell();
      const calls: [string, unknown][] = [];
      setTransport({
        async call(command, args) {
          calls.push([command, args]);
          return pressed;
        },
      });
      await expect(askConfirm("有未保存的修改，确定离开吗？")).resolves.toBe(answer);
      expect(calls).toEqual([
        [
          "plugin:dialog|message",
          { message: "有未保存的修改，确定离开吗？", okLabel: "确定", cancelLabel: "取消" },
        ],
      ]);
      expect(confirm).not.toHaveBeenCalled();
    },
  );
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "@/lib/shell";
import { askConfirm } from "./ask-confirm";

// happy-dom has no dialogs of its own.
const confirm = vi.fn<(message?: string) => boolean>();
window.confirm = confirm;

afterEach(() => {
  confirm.mockReset();
  setTransport(null);
  delete window.__VANTLE_IPC__;
  vi.restoreAllMocks();
});

// Enough of the shell's page-side object for the page library to see a desktop app.
function insideShell() {
  window.__VANTLE_IPC__ = {
    label: "main",
    doc: "d",
    automation: false,
    endpoint: "ipc://localhost/",
    mediaBase: "",
    deliver() {},
    attach() {},
  };
}

describe("askConfirm", () => {
  it.each([true, false])("in a plain browser answers what window.confirm answers (%s)", async (answer) => {
    confirm.mockReturnValue(answer);
    await expect(askConfirm("离开？")).resolves.toBe(answer);
    expect(confirm).toHaveBeenCalledWith("离开？");
  });

  it.each([
    [true, true],
    [false, false],
    ["确定", false],
  ])("inside the shell asks the native message dialog; its answer %j means %s", async (pressed, answer) => {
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
      ["plugin:dialog|message", { message: "有未保存的修改，确定离开吗？", okLabel: "确定", cancelLabel: "取消" }],
    ]);
    expect(confirm).not.toHaveBeenCalled();
  });
});

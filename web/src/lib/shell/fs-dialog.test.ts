import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "./index";
import { readFile } from "./fs";
import { confirm, open } from "./dialog";

describe("file and dialog wrappers", () => {
  afterEach(() => {
    setTransport(null);
    delete window.__VANTLE_IPC__;
  });

  it("reads through the shell's direct read when the page has it, else over the bridge", async () => {
    const call = vi.fn(async () => new Uint8Array([1]));
    setTransport({ call });
    expect(await readFile("/home/u/a.epub")).toEqual(new Uint8Array([1]));
    expect(call).toHaveBeenCalledWith("plugin:fs|read_file", { path: "/home/u/a.epub" });

    const direct = vi.fn(async () => new Uint8Array([2, 3]));
    const channel = { call: vi.fn(), attach: vi.fn(), readFile: direct, takeAnswer: null };
    window.__VANTLE_IPC__ = {
      label: "main",
      doc: "d",
      automation: false,
      mediaBase: "",
      claim: () => channel,
    };
    expect(await readFile("/home/u/b.pdf")).toEqual(new Uint8Array([2, 3]));
    expect(direct).toHaveBeenCalledWith("/home/u/b.pdf");
    expect(call).toHaveBeenCalledTimes(1);
  });

  it("asks yes/no questions with 确定 and 取消 and passes picker options through", async () => {
    const call = vi.fn(async (cmd: string) =>
      cmd === "plugin:dialog|message" ? true : ["/a", "/b"],
    );
    setTransport({ call });
    expect(await confirm("有未保存的修改，确定离开吗？")).toBe(true);
    expect(call).toHaveBeenLastCalledWith("plugin:dialog|message", {
      message: "有未保存的修改，确定离开吗？",
      okLabel: "确定",
      cancelLabel: "取消",
    });
    const filters = [{ name: "OPML", extensions: ["opml", "xml"] }];
    expect(await open({ multiple: true, filters })).toEqual(["/a", "/b"]);
    expect(call).toHaveBeenLastCalledWith("plugin:dialog|open", { multiple: true, filters });
  });
});

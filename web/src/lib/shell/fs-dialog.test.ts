import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "./index";
import { readDir, readFile, readTextFile, stat } from "./fs";
import { confirm, open, save } from "./dialog";
import { appFetch } from "./http";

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
    const channel = {
      call: vi.fn(),
      attach: vi.fn(),
      readFile: direct,
      send: null,
    };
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

  // An answer the native side should never give (an older shell, a bridge mended on one side
  // only) stops at the wrapper, naming the operation and where it differs.
  it.each([
    [
      "read_text_file",
      () => readTextFile("/a"),
      "hello",
      /plugin:fs\|read_text_file .*expected bytes, got the string "hello"/,
    ],
    [
      "stat",
      () => stat("/a"),
      { isFile: true },
      /plugin:fs\|stat .*isDirectory: expected a boolean/,
    ],
    [
      "read_dir",
      () => readDir("/a"),
      [{ name: 3 }],
      /plugin:fs\|read_dir .*\[0\]\.name: expected a string/,
    ],
    [
      "save",
      () => save(),
      7,
      /plugin:dialog\|save .*expected a string, got number 7 or .*expected null/,
    ],
    [
      "fetch",
      () => appFetch("https://example.org/"),
      "rid",
      /plugin:http\|fetch .*expected an integer/,
    ],
  ])("rejects a %s answer of the wrong shape", async (_, call, answer, message) => {
    window.__VANTLE_IPC__ = {
      label: "main",
      doc: "d",
      automation: false,
      mediaBase: "",
      claim: () => ({
        call: vi.fn(),
        attach: vi.fn(),
        readFile: null,
        send: null,
      }),
    };
    setTransport({ call: vi.fn(async () => answer) });
    await expect(call()).rejects.toThrow(message);
  });
});

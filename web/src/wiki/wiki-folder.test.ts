import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "@/lib/shell";
import {
  chooseWikiRoot,
  commitWiki,
  createWikiFile,
  deleteWikiFile,
  getWikiRoot,
  isValidWikiRel,
  listWikiTree,
  readWikiFile,
  readWikiFiles,
  readWikiImage,
  saveWikiRoot,
  seedWiki,
  writeWikiFile,
} from "./wiki-folder";

describe("isValidWikiRel", () => {
  it.each([
    ["questions/为什么要复习.md", true],
    ["A.MD", true],
    ["a/b/c.Md", true],
    [".hidden/x.md", true],
    ["", false],
    ["  ", false],
    ["/a.md", false],
    ["\\a.md", false],
    ["C:a.md", false],
    ["c:/a.md", false],
    ["a.txt", false],
    ["a.md/", false],
    ["a//b.md", false],
    ["a/./b.md", false],
    ["./a.md", false],
    ["../a.md", false],
    ["a\\b.md", false],
  ])("%j -> %s", (rel, valid) => {
    expect(isValidWikiRel(rel)).toBe(valid);
  });

  it("refuses what is not a string", () => {
    expect(isValidWikiRel(null)).toBe(false);
    expect(isValidWikiRel(undefined)).toBe(false);
  });
});

describe("the folder wrappers", () => {
  afterEach(() => setTransport(null));

  function recordCalls(answer: (command: string) => unknown = () => null) {
    const calls: { command: string; args: unknown }[] = [];
    setTransport({
      call: vi.fn(async (command: string, args: unknown) => {
        calls.push({ command, args });
        return answer(command);
      }),
    });
    return calls;
  }

  it("refuses a bad page path before calling the native side", async () => {
    const calls = recordCalls();
    for (const attempt of [
      () => readWikiFile("/kb", "a//b.md"),
      () => writeWikiFile("/kb", "../a.md", "x"),
      () => createWikiFile("/kb", "a.txt", "x"),
      () => deleteWikiFile("/kb", " "),
    ])
      await expect(attempt()).rejects.toThrow("wiki 路径非法");
    expect(calls).toEqual([]);
  });

  it("sends the arguments the commands read, commit true unless told otherwise", async () => {
    const calls = recordCalls((command) =>
      command === "wiki_read_image"
        ? { mime: "image/png", data: "iVBORw0K" }
        : command === "wiki_read_file"
          ? "text"
          : null,
    );
    await writeWikiFile("/kb", "a.md", "one");
    await writeWikiFile("/kb", "a.md", "two", { commit: false });
    await commitWiki("/kb");
    await commitWiki("/kb", "a.md");
    expect(await readWikiFile("/kb", "a.md")).toBe("text");
    expect(await readWikiImage("/kb", "assets/p.png")).toBe("data:image/png;base64,iVBORw0K");
    expect(calls).toEqual([
      {
        command: "wiki_write_file",
        args: { root: "/kb", rel: "a.md", content: "one", commit: true },
      },
      {
        command: "wiki_write_file",
        args: { root: "/kb", rel: "a.md", content: "two", commit: false },
      },
      { command: "wiki_commit", args: { root: "/kb", rel: null } },
      { command: "wiki_commit", args: { root: "/kb", rel: "a.md" } },
      { command: "wiki_read_file", args: { root: "/kb", rel: "a.md" } },
      { command: "wiki_read_image", args: { root: "/kb", rel: "assets/p.png" } },
    ]);
  });

  it("reads many pages in one call, with null where a page could not be read", async () => {
    const calls = recordCalls(() => ["一", { error: "读取 b.md 失败: No such file or directory" }]);
    expect(await readWikiFiles("/kb", ["a.md", "../x.md", "b.md"])).toEqual(["一", null, null]);
    // The path the page rule refuses is never asked for.
    expect(calls).toEqual([
      { command: "wiki_read_files", args: { root: "/kb", rels: ["a.md", "b.md"] } },
    ]);
  });

  it("passes the command's error text on", async () => {
    setTransport({
      call: async () => {
        throw "wiki 路径越界";
      },
    });
    await expect(readWikiFile("/kb", "x.md")).rejects.toBe("wiki 路径越界");
  });

  it("does nothing outside the desktop shell, and choosing the folder says it needs it", async () => {
    const calls = recordCalls();
    expect(await listWikiTree("/kb")).toEqual([]);
    await seedWiki("/kb");
    expect(await getWikiRoot()).toBeNull();
    await saveWikiRoot("/kb");
    await expect(chooseWikiRoot()).rejects.toThrow("wiki 仅桌面版支持");
    expect(calls).toEqual([]);
  });
});

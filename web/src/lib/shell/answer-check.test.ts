import { afterEach, describe, expect, it } from "vitest";
import { invoke, setTransport, type CommandName } from "./index";

// The native side answering every call with one value (or failing with one text).
function answering(answer: unknown, failure?: string) {
  setTransport({
    call: () => (failure === undefined ? Promise.resolve(answer) : Promise.reject(failure)),
  });
}

const entry = { relPath: "a.md", name: "a.md", isDir: false, mtimeMs: 1 };
const segment = { idx: 0, beginMs: 0, endMs: 900, text: "你好", speakerId: null };

describe("answers checked where they enter the page", () => {
  afterEach(() => setTransport(null));

  it.each<[CommandName, unknown]>([
    ["wiki_list_tree", [entry, { ...entry, isDir: true, mtimeMs: null }]],
    ["wiki_list_tree", []],
    // More than the page reads is let through.
    ["wiki_list_tree", [{ ...entry, size: 3 }]],
    ["wiki_read_files", ["text", { error: "gone" }]],
    ["wiki_seed", null],
    ["wiki_write_file", { historyError: "index.lock" }],
    ["transcribe_remote", { segments: [segment, { ...segment, speakerId: 2 }], mediaPath: "/m" }],
    ["search_chunks_fts", { results: [{ chunkId: "c", score: null }] }],
    ["get_api_key", ""],
  ])("passes %s's answer %j on as it came", async (command, answer) => {
    answering(answer);
    // The arguments do not matter to a fake native side.
    expect(await invoke(command, {} as never)).toEqual(answer);
  });

  it.each<[CommandName, unknown, string]>([
    ["wiki_list_tree", null, "the answer: expected an array, got null"],
    [
      "wiki_list_tree",
      [entry, { ...entry, isDir: "no" }],
      '[1].isDir: expected a boolean, got the string "no"',
    ],
    [
      "wiki_list_tree",
      [{ relPath: "a.md", name: "a.md", isDir: false }],
      "[0].mtimeMs: expected a number, got undefined or [0].mtimeMs: expected null, got undefined",
    ],
    [
      "wiki_read_files",
      ["text", 5],
      "[1]: expected a string, got number 5 or [1]: expected an object, got number 5",
    ],
    [
      "wiki_seed",
      { historyError: 3 },
      "the answer: expected null, got an object or historyError: expected a string, got number 3",
    ],
    ["wiki_read_image", { mime: "image/png" }, "data: expected a string, got undefined"],
    [
      "transcribe_remote",
      { segments: [{ ...segment, idx: 1.5 }], mediaPath: "/m" },
      "segments[0].idx: expected an integer, got number 1.5",
    ],
    ["search_similar_chunks", { results: [] }, "skipped: expected an integer, got undefined"],
    [
      "get_extension_import_token",
      { token: "t", port: 1 },
      "the answer: expected a string, got an object",
    ],
    ["set_api_key", "", 'the answer: expected null, got the string ""'],
  ])("rejects %s's answer %j, naming the command and the place", async (command, answer, why) => {
    answering(answer);
    await expect(invoke(command, {} as never)).rejects.toThrow(
      new Error(`the answer of ${command} is not as expected: ${why}`),
    );
  });

  it("rejects with the native side's error text as it was", async () => {
    answering(null, "wiki 路径非法");
    await expect(invoke("wiki_read_file", { root: "/r", rel: "a.md" })).rejects.toBe(
      "wiki 路径非法",
    );
  });
});

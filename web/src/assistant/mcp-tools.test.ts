// The page's half of the tool-call bridge: which payloads it takes, what it replies, and
// that the reply goes out through mcp_tool_result.
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "@/lib/shell";
import { dispatchMessage } from "@/lib/shell/event";
import { insideShell, outsideShell } from "../../test/inside-shell";
import { libraryBook } from "../../test/books";
import {
  McpToolError,
  handleMcpToolCall,
  startMcpToolListener,
  validateToolCall,
} from "./mcp-tools";
import { fakeToolDeps } from "./testing/fake-tool-deps";

afterEach(() => {
  setTransport(null);
  outsideShell();
  vi.restoreAllMocks();
});

describe("validateToolCall", () => {
  it.each([
    [
      { id: 7, tool: " browse_library ", args: { a: 1 } },
      { id: 7, tool: "browse_library", args: { a: 1 } },
    ],
    [
      { id: 1, tool: "t" },
      { id: 1, tool: "t", args: {} },
    ],
    [
      { id: 1, tool: "t", args: null },
      { id: 1, tool: "t", args: {} },
    ],
    [
      { id: 1, tool: "t", args: [1] },
      { id: 1, tool: "t", args: {} },
    ],
    [{ id: "5", tool: "t" }, null],
    [{ id: Number.NaN, tool: "t" }, null],
    [{ id: 1, tool: "  " }, null],
    [{ id: 1, tool: 3 }, null],
    [[1, "t"], null],
    [null, null],
  ])("%j -> %j", (payload, expected) => {
    expect(validateToolCall(payload)).toEqual(expected);
  });
});

describe("handleMcpToolCall", () => {
  it("replies with the tool's result, or with its failure's message", async () => {
    const { deps, replies } = fakeToolDeps({ books: [libraryBook("b1")] });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await handleMcpToolCall({ id: 1, tool: "browse_library", args: { book_id: "b1" } }, deps);
    await handleMcpToolCall({ id: 2, tool: "search" }, deps);
    await handleMcpToolCall({ id: 3, tool: "Browse_Library" }, deps);
    deps.listBooks.mockRejectedValueOnce("database is locked");
    await handleMcpToolCall({ id: 4, tool: "browse_library" }, deps);
    expect(replies).toEqual([
      { id: 1, ok: true, result: expect.objectContaining({ book_id: "b1", status: "无可读原文" }) },
      {
        id: 2,
        ok: false,
        error: "未知工具「search」，可用工具：browse_library / import_article。",
      },
      {
        id: 3,
        ok: false,
        error: "未知工具「Browse_Library」，可用工具：browse_library / import_article。",
      },
      { id: 4, ok: false, error: "database is locked" },
    ]);
    expect(console.error).toHaveBeenCalledWith(
      "[mcp] 工具「search」执行失败:",
      expect.any(McpToolError),
    );
  });

  it("ignores a payload it cannot address and survives a failed report", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { deps } = fakeToolDeps();
    await handleMcpToolCall({ id: "5", tool: "browse_library" }, deps);
    expect(deps.reportResult).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledWith("[mcp] 调用 payload 不合法（缺 id 或 tool），已忽略:", {
      id: "5",
      tool: "browse_library",
    });
    deps.reportResult.mockRejectedValueOnce("invalid args `id`");
    await expect(
      handleMcpToolCall({ id: 9, tool: "browse_library" }, deps),
    ).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith("[mcp] 回执回传失败:", "invalid args `id`");
  });
});

describe("the tool-call listener", () => {
  it("answers each event through mcp_tool_result, with null for what a reply lacks", async () => {
    insideShell();
    const calls: [string, unknown][] = [];
    let answered: () => void = () => {};
    const done = new Promise<void>((resolve) => (answered = resolve));
    setTransport({
      call: vi.fn(async (command: string, args: unknown) => {
        calls.push([command, args]);
        if (command === "mcp_tool_result") answered();
        return null;
      }),
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    const first = startMcpToolListener();
    expect(await startMcpToolListener()).toBe(true);
    expect(await first).toBe(true);
    expect(calls).toHaveLength(1);
    dispatchMessage({
      doc: "d",
      seq: 1,
      event: "mcp-tool-call",
      payload: { id: 4, tool: "x", args: {} },
    });
    await done;
    expect(calls).toEqual([
      ["plugin:event|listen", { event: "mcp-tool-call", handler: expect.any(Number) }],
      [
        "mcp_tool_result",
        {
          id: 4,
          ok: false,
          result: null,
          error: "未知工具「x」，可用工具：browse_library / import_article。",
        },
      ],
    ]);
  });
});

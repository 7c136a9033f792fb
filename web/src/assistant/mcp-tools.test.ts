// The page's half of the tool-call bridge: which payloads it takes, what it replies, and
// that the reply goes out through mcp_tool_result.
import { afterEach, describe, expect, it, vi } from "vitest";
import { setTransport } from "@/lib/shell";
import { dispatchMessage } from "@/lib/shell/event";
import { insideShell, outsideShell } from "../../test/inside-shell";
import {
  handleMcpToolCall,
  startMcpToolListener,
  validateToolCall,
  type McpToolDeps,
  type ToolReply,
} from "./mcp-tools";

afterEach(() => {
  setTransport(null);
  outsideShell();
  vi.restoreAllMocks();
});

function deps(runTool: McpToolDeps["runTool"]) {
  const replies: ToolReply[] = [];
  return {
    replies,
    deps: {
      runTool,
      reportResult: vi.fn(async (reply: ToolReply) => void replies.push(reply)),
    } satisfies McpToolDeps,
  };
}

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
  it("replies with the tool's result, or with its error's message", async () => {
    const run = vi.fn(async (tool: string, args: Record<string, unknown>) => {
      if (tool === "boom") throw new Error("书不存在");
      if (tool === "text") throw "plain text";
      return tool === "none" ? undefined : { echo: args };
    });
    const { deps: d, replies } = deps(run);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await handleMcpToolCall({ id: 1, tool: "echo", args: { n: 2 } }, d);
    await handleMcpToolCall({ id: 2, tool: "boom" }, d);
    await handleMcpToolCall({ id: 3, tool: "text" }, d);
    await handleMcpToolCall({ id: 4, tool: "none" }, d);
    expect(replies).toEqual([
      { id: 1, ok: true, result: { echo: { n: 2 } } },
      { id: 2, ok: false, error: "书不存在" },
      { id: 3, ok: false, error: "plain text" },
      { id: 4, ok: true, result: undefined },
    ]);
    expect(console.error).toHaveBeenCalledWith("[mcp] 工具「boom」执行失败:", expect.any(Error));
  });

  it("ignores a payload it cannot address and survives a failed report", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { deps: d } = deps(async () => 1);
    await handleMcpToolCall({ id: "5", tool: "browse_library" }, d);
    expect(d.reportResult).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledWith("[mcp] 调用 payload 不合法（缺 id 或 tool），已忽略:", {
      id: "5",
      tool: "browse_library",
    });
    d.reportResult.mockRejectedValueOnce("invalid args `id`");
    await expect(handleMcpToolCall({ id: 9, tool: "t" }, d)).resolves.toBeUndefined();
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
    startMcpToolListener();
    startMcpToolListener();
    await vi.waitFor(() => expect(calls).toHaveLength(1));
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
        { id: 4, ok: false, result: null, error: "外部工具暂不可用：此功能尚未完成" },
      ],
    ]);
  });
});

// The connection panel with the shell's page-side object faked, so the command answers as
// the running loopback server would.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Toaster } from "@/components/ui/sonner";
import { setTransport } from "@/lib/shell";
import { insideShell, outsideShell } from "../../test/inside-shell";
import { ConnectionInfoPanel } from "./ConnectionInfoPanel";

const TOKEN = "0123456789abcdef".repeat(4);

function answering(answer: () => Promise<unknown>) {
  insideShell();
  const call = vi.fn(async (command: string) => {
    if (command !== "get_extension_import_token") throw new Error(`unexpected ${command}`);
    return answer();
  });
  setTransport({ call });
  return call;
}

afterEach(() => {
  toast.dismiss();
  setTransport(null);
  outsideShell();
  vi.restoreAllMocks();
});

describe("the connection panel", () => {
  it("shows the port and the token cut to 8 characters, and copies the whole token", async () => {
    const call = answering(async () => JSON.stringify({ token: TOKEN, port: 17873 }));
    const writeText = vi.spyOn(navigator.clipboard, "writeText").mockResolvedValue();
    render(
      <>
        <ConnectionInfoPanel />
        <Toaster />
      </>,
    );
    expect(screen.getByText("读取中……")).toBeTruthy();
    await screen.findByText(":17873 01234567……");
    expect(call).toHaveBeenCalledWith("get_extension_import_token", {});
    expect(
      screen.getByText(/这个 token 供浏览器插件与 Claude 桌面版的 MCP 扩展连接本应用使用/),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "复制" }));
    await screen.findByText("Token 已复制");
    expect(writeText).toHaveBeenCalledWith(TOKEN);
  });

  it("keeps its text whole and opens the two documents it names, which ship with the app", async () => {
    answering(async () => JSON.stringify({ token: TOKEN, port: 17873 }));
    render(<ConnectionInfoPanel />);
    await screen.findByText(":17873 01234567……");
    const text = screen.getByText(/这个 token 供浏览器插件/).closest("p")!.textContent;
    expect(text).toBe(
      "这个 token 供浏览器插件与 Claude 桌面版的 MCP 扩展连接本应用使用：插件见 extension/README.md，MCP 扩展见 docs/mcp桥安装指南.md，把上面的 token 填进对应的配置即可。",
    );
    for (const [name, heading] of [
      ["extension/README.md", "浏览器插件连接说明"],
      ["docs/mcp桥安装指南.md", "MCP 桥安装指南"],
    ]) {
      fireEvent.click(screen.getByRole("button", { name }));
      expect(await screen.findByRole("heading", { name: heading })).toBeTruthy();
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
      await waitFor(() => expect(screen.queryByRole("heading", { name: heading })).toBeNull());
    }
  });

  it("says so when the clipboard refuses", async () => {
    answering(async () => JSON.stringify({ token: TOKEN, port: 17872 }));
    vi.spyOn(navigator.clipboard, "writeText").mockRejectedValue(new Error("denied"));
    render(
      <>
        <ConnectionInfoPanel />
        <Toaster />
      </>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "复制" }));
    await screen.findByText("复制失败，请手动选取");
  });

  it.each([
    {
      name: "the command's message",
      answer: () => Promise.reject("插件导入通道未启动"),
      text: "连接信息不可用：插件导入通道未启动",
    },
    {
      name: "a parse failure",
      answer: async () => "not json",
      text: /^连接信息不可用：SyntaxError/,
    },
  ])("shows $name as the error", async ({ answer, text }) => {
    answering(answer);
    render(<ConnectionInfoPanel />);
    await screen.findByText(text);
  });

  it("stays at 读取中…… outside the desktop shell, asking nothing", () => {
    const call = vi.fn(async () => JSON.stringify({ token: TOKEN, port: 17873 }));
    setTransport({ call });
    // The mount's effects have run once render returns.
    render(<ConnectionInfoPanel />);
    expect(call).not.toHaveBeenCalled();
    expect(screen.getByText("读取中……")).toBeTruthy();
  });
});

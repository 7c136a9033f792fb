// @vitest-environment jsdom
// The video player frame: the loopback player page inside the shell, the service's embed
// address outside it, and the failure text when no address can be had.
import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({ desktop: true, invoke: vi.fn(), openExternalUrl: vi.fn() }));
vi.mock("@/lib/shell", () => ({
  isDesktopApp: () => shell.desktop,
  invoke: shell.invoke,
  openExternalUrl: shell.openExternalUrl,
}));

const { YouTubePlayer } = await import("./YouTubePlayer");

const frame = () => screen.findByTitle<HTMLIFrameElement>("YouTube 视频播放器");

beforeEach(() => {
  shell.desktop = true;
  shell.invoke.mockReset().mockResolvedValue("http://127.0.0.1:17872/youtube/AbC-123_xyz");
  shell.openExternalUrl.mockReset().mockResolvedValue(undefined);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("YouTubePlayer", () => {
  it("frames the loopback player page inside the shell", async () => {
    render(<YouTubePlayer videoId="AbC-123_xyz" />);
    expect(screen.getByText("正在加载播放器…")).toBeTruthy();
    const f = await frame();
    expect(shell.invoke).toHaveBeenCalledWith("get_youtube_player_url", {
      videoId: "AbC-123_xyz",
    });
    expect(f.getAttribute("src")).toBe("http://127.0.0.1:17872/youtube/AbC-123_xyz");
    expect(f.getAttribute("allow")).toBe(
      "autoplay; encrypted-media; picture-in-picture; fullscreen",
    );
    expect(f.getAttribute("referrerpolicy")).toBe("strict-origin-when-cross-origin");
    expect(f.hasAttribute("allowfullscreen")).toBe(true);
    expect(screen.getByRole("region", { name: "YouTube 视频" })).toBeTruthy();

    // The watch page opens in the system browser; a failed opening counts as a failed player.
    shell.openExternalUrl.mockRejectedValueOnce("no opener");
    fireEvent.click(screen.getByRole("link", { name: "在 YouTube 打开" }));
    expect(shell.openExternalUrl).toHaveBeenCalledWith(
      "https://www.youtube.com/watch?v=AbC-123_xyz",
    );
    expect(await screen.findByText("播放器加载失败，文字仍可阅读。")).toBeTruthy();
  });

  it("says the player failed when the loopback server gives no address", async () => {
    shell.invoke.mockRejectedValue("本地播放服务未启动");
    render(<YouTubePlayer videoId="AbC-123_xyz" />);
    expect(await screen.findByText("播放器加载失败，文字仍可阅读。")).toBeTruthy();
    expect(screen.queryByTitle("YouTube 视频播放器")).toBeNull();
  });

  it("frames the service's embed address in a plain browser", async () => {
    shell.desktop = false;
    render(<YouTubePlayer videoId="AbC-123_xyz" />);
    expect((await frame()).getAttribute("src")).toBe("https://www.youtube.com/embed/AbC-123_xyz");
    const link = screen.getByRole("link", { name: "在 YouTube 打开" });
    expect(link.getAttribute("target")).toBe("_blank");
    expect(shell.invoke).not.toHaveBeenCalled();
  });
});

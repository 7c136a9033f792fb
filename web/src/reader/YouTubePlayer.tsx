// The video of an article whose source is a video page. Inside the desktop shell the frame
// shows the loopback server's player page: the app's own origin cannot embed the service's
// player directly.
import { useEffect, useState } from "react";
import { invoke, isDesktopApp, openExternalUrl } from "@/lib/shell";
import { embedUrl, watchUrl } from "./video-id";

type PlayerState = { kind: "waiting" } | { kind: "ready"; src: string } | { kind: "failed" };

// The parent keys this view by video id, so every id starts over from waiting.
export function YouTubePlayer({ videoId }: { videoId: string }) {
  const [state, setState] = useState<PlayerState>(() =>
    isDesktopApp() ? { kind: "waiting" } : { kind: "ready", src: embedUrl(videoId) },
  );

  useEffect(() => {
    if (!isDesktopApp()) return;
    let current = true;
    invoke("get_youtube_player_url", { videoId }).then(
      (src) => current && setState({ kind: "ready", src }),
      (e) => {
        console.error("[reader] 播放器地址获取失败:", e);
        if (current) setState({ kind: "failed" });
      },
    );
    return () => {
      current = false;
    };
  }, [videoId]);

  const watch = watchUrl(videoId);
  const onOpenWatchPage = (event: React.MouseEvent) => {
    if (!isDesktopApp()) return;
    event.preventDefault();
    openExternalUrl(watch).catch(() => setState({ kind: "failed" }));
  };

  return (
    <section aria-label="YouTube 视频" className="mx-auto w-full max-w-[720px] px-6 pt-8">
      {state.kind === "waiting" && (
        <div className="flex aspect-video min-h-[200px] w-full items-center justify-center rounded-md bg-muted text-sm text-muted-foreground">
          正在加载播放器…
        </div>
      )}
      {state.kind === "failed" && (
        <div className="flex aspect-video min-h-[200px] w-full items-center justify-center rounded-md bg-muted text-sm text-muted-foreground">
          播放器加载失败，文字仍可阅读。
        </div>
      )}
      {state.kind === "ready" && (
        <iframe
          title="YouTube 视频播放器"
          src={state.src}
          className="aspect-video min-h-[200px] w-full rounded-md border-0 bg-black"
          allow="autoplay; encrypted-media; picture-in-picture; fullscreen"
          allowFullScreen
          referrerPolicy="strict-origin-when-cross-origin"
          onError={() => setState({ kind: "failed" })}
        />
      )}
      <p className="mt-2 text-xs text-muted-foreground">
        需要联网。若视频无法播放，可
        <a
          href={watch}
          target="_blank"
          rel="noopener noreferrer"
          className="underline underline-offset-2"
          onClick={onOpenWatchPage}
        >
          在 YouTube 打开
        </a>
        。
      </p>
    </section>
  );
}

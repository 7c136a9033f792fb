// A transcript's recording as the view plays it: its address once the shell admitted the
// file, whether it is a video, the element shown, and whether it failed to play.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { convertFileSrc, invoke, isDesktopApp } from "@/lib/shell";

const VIDEO_EXTENSIONS = new Set(["mp4", "mov"]);

export interface TranscriptMedia {
  // The address to play; null without one, undefined while the shell is asked.
  source: string | null | undefined;
  video: boolean;
  playable: boolean;
  // The last media element shown; kept after it leaves the page for the final save.
  mediaRef: RefObject<HTMLMediaElement | null>;
  setMedia(el: HTMLMediaElement | null): void;
  onError(): void;
}

function isVideoPath(path: string): boolean {
  const dot = path.lastIndexOf(".");
  return dot >= 0 && VIDEO_EXTENSIONS.has(path.slice(dot + 1).toLowerCase());
}

function useMediaSource(mediaPath: string | null | undefined): string | null | undefined {
  const wanted = isDesktopApp() && !!mediaPath;
  const [admitted, setAdmitted] = useState<string | null>(null);
  useEffect(() => {
    if (!wanted || !mediaPath) return;
    let current = true;
    // A refusal is not fatal here: the media then reports its own error.
    const admit = () => current && setAdmitted(mediaPath);
    invoke("allow_media_file", { path: mediaPath }).then(admit, admit);
    return () => {
      current = false;
    };
  }, [wanted, mediaPath]);
  if (!wanted || !mediaPath) return null;
  return admitted === mediaPath ? convertFileSrc(mediaPath) : undefined;
}

export function useTranscriptMedia(mediaPath: string | null | undefined): TranscriptMedia {
  const source = useMediaSource(mediaPath);
  const [failed, setFailed] = useState(false);
  const mediaRef = useRef<HTMLMediaElement | null>(null);
  const setMedia = useCallback((el: HTMLMediaElement | null) => {
    if (el) mediaRef.current = el;
  }, []);
  const onError = useCallback(() => setFailed(true), []);
  return {
    source,
    video: !!mediaPath && isVideoPath(mediaPath),
    playable: source !== null && !failed,
    mediaRef,
    setMedia,
    onError,
  };
}

// Registers a page-wide listener for a native event once per page load, inside the desktop
// shell only. A failed registration is logged and forgotten, so a later start tries again.
import { isDesktopApp, listen } from "@/lib/shell";

export function listenOnce(
  event: string,
  handle: (payload: unknown) => void,
  failureTag: string,
): () => void {
  let started = false;
  return () => {
    if (started || !isDesktopApp()) return;
    started = true;
    listen<unknown>(event, (e) => handle(e.payload)).catch((error) => {
      started = false;
      console.error(`${failureTag} 监听注册失败:`, error);
    });
  };
}

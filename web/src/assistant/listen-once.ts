// Registers a page-wide listener for a native event once per page load, inside the desktop
// shell only. A failed registration is logged and forgotten, so a later start tries again.
// A start answers whether the listener is registered, once the registration has settled.
import { isDesktopApp, listen } from "@/lib/shell";

export function listenOnce(
  event: string,
  handle: (payload: unknown) => void,
  failureTag: string,
): () => Promise<boolean> {
  let registration: Promise<boolean> | null = null;
  return () => {
    if (!isDesktopApp()) return Promise.resolve(false);
    registration ??= listen<unknown>(event, (e) => handle(e.payload)).then(
      () => true,
      (error) => {
        registration = null;
        console.error(`${failureTag} 监听注册失败:`, error);
        return false;
      },
    );
    return registration;
  };
}

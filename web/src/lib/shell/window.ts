// The current window as the page sees it: its label and its resize notification.
import { currentWindowLabel } from "./core";
import type { UnlistenFn } from "./event";

export interface WindowSize {
  width: number;
  height: number;
}

export interface ShellWindow {
  readonly label: string;
  // Resolves with the function that ends the subscription; the size is in physical pixels.
  onResized(handler: (event: { payload: WindowSize }) => void): Promise<UnlistenFn>;
}

export function getCurrentWindow(): ShellWindow {
  return {
    label: currentWindowLabel(),
    async onResized(handler) {
      const listener = () => {
        const scale = window.devicePixelRatio || 1;
        handler({
          payload: {
            width: Math.round(window.innerWidth * scale),
            height: Math.round(window.innerHeight * scale),
          },
        });
      };
      window.addEventListener("resize", listener);
      return () => window.removeEventListener("resize", listener);
    },
  };
}

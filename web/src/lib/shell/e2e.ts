// In automation-driven runs only, end-to-end scripts reach the page library through
// window.__vantle_e2e. Bridges add their wrappers with registerE2e.
import { bootstrap } from "./ipc";

type E2eApi = Record<string, unknown>;

declare global {
  interface Window {
    __vantle_e2e?: E2eApi;
  }
}

const entries: E2eApi = {};

export function registerE2e(values: E2eApi): void {
  Object.assign(entries, values);
  if (bootstrap()?.automation) window.__vantle_e2e = entries;
}

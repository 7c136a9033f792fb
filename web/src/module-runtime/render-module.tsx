// Renders a module's exported component into the frame's root element.
import { createElement, isValidElement, type ComponentType } from "react";
import { createRoot } from "react-dom/client";

export const NO_COMPONENT = "请使用 export default 或 export function Pattern() 导出要显示的组件";

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function reportError(error: unknown): void {
  window.dispatchEvent(new ErrorEvent("error", { message: messageOf(error), error }));
}

// The default export; else Pattern; else the one export whose name is capitalised and that
// is a function.
export function componentOf(exports: Record<string, unknown>): unknown {
  if (exports.default !== undefined) return exports.default;
  if (exports.Pattern !== undefined) return exports.Pattern;
  const [only, ...others] = Object.entries(exports).filter(
    ([name, value]) => /^[A-Z]/.test(name) && typeof value === "function",
  );
  if (only && others.length === 0) return only[1];
  throw new Error(NO_COMPONENT);
}

export function renderModule(exports: Record<string, unknown>): void {
  const component = componentOf(exports);
  const root = createRoot(document.getElementById("reading-module-root")!, {
    onUncaughtError: reportError,
  });
  root.render(isValidElement(component) ? component : createElement(component as ComponentType));
}

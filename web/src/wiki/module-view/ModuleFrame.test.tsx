import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { envelope } from "@/modules/protocol";
import { ModuleFrame, START_TIMEOUT, type ModuleFrameProps } from "./ModuleFrame";

vi.mock("@/modules/module-document", () => ({ buildModuleDocument: vi.fn(() => "") }));
vi.mock("@/modules/frame-url", () => ({
  frameDocumentUrl: vi.fn(() => Promise.resolve({ url: "about:blank", dispose: vi.fn() })),
}));

let tokens = 0;
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(crypto, "randomUUID").mockImplementation(
    () => `token-${++tokens}` as `${string}-${string}-${string}-${string}-${string}`,
  );
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const BASE: ModuleFrameProps = {
  html: "<p>x</p>",
  format: "html",
  code: "",
  title: "计数器",
  state: { count: 1 },
  texts: {},
  textEditing: false,
};

async function mount(props: Partial<ModuleFrameProps> = {}) {
  const onStateChange = vi.fn();
  const onTextsChange = vi.fn();
  const view = render(
    <ModuleFrame
      {...BASE}
      onStateChange={onStateChange}
      onTextsChange={onTextsChange}
      {...props}
    />,
  );
  await act(async () => {});
  const frame = view.container.querySelector("iframe")!;
  // The frame's window as the host sees it: something to post to, and the source of the
  // frame's messages.
  const posted: unknown[] = [];
  const frameWindow = { postMessage: (data: unknown) => void posted.push(data) };
  Object.defineProperty(frame, "contentWindow", { value: frameWindow });
  const token = `token-${tokens}`;
  const send = (
    type: string,
    value?: unknown,
    { from = frameWindow as unknown, as = token } = {},
  ) =>
    act(() => {
      window.dispatchEvent(
        new MessageEvent("message", { data: envelope(as, type, value), source: from as Window }),
      );
    });
  return { ...view, frame, posted, send, token, onStateChange, onTextsChange };
}

test("only this build's messages from this frame count", async () => {
  const m = await mount();
  await m.send("height", 400, { from: window });
  await m.send("height", 400, { as: "token-0" });
  expect(m.frame.style.height).toBe("180px");
  await m.send("height", 5000);
  expect(m.frame.style.height).toBe("1200px");
  await m.send("height", 10);
  expect(m.frame.style.height).toBe("80px");
  await m.send("state", { count: 2 }, { from: window });
  expect(m.onStateChange).not.toHaveBeenCalled();
  await m.send("state", { count: 2 });
  expect(m.onStateChange).toHaveBeenCalledWith({ count: 2 });
});

test("a frame that never starts says so after 8 s; a late ready still makes it ready", async () => {
  const m = await mount();
  expect(screen.getByText("正在加载模块…")).toBeTruthy();
  await act(() => vi.advanceTimersByTime(8000));
  expect(screen.getByRole("alert").textContent).toContain(START_TIMEOUT);
  expect(screen.queryByText("正在加载模块…")).toBeNull();
  await m.send("ready");
  expect(screen.queryByRole("alert")).toBeNull();
  // On ready the host sends the texts and the text-editing switch, and the state only when
  // it changed since the document was built.
  expect(m.posted.map((p) => (p as { type: string }).type)).toEqual(["texts", "textEditing"]);
});

test("a module error is shown cut short, and 重新加载 builds again with a new token", async () => {
  const m = await mount();
  await m.send("ready");
  await m.send("error", "x".repeat(400));
  expect(screen.getByRole("alert").textContent).toContain("x".repeat(300));
  expect(screen.getByRole("alert").textContent).not.toContain("x".repeat(301));
  await act(async () => screen.getByText("重新加载").click());
  expect(screen.getByText("正在加载模块…")).toBeTruthy();
  await m.send("height", 500);
  expect(m.frame.style.height).toBe("180px");
});

test("texts the frame sent are not sent back; other changes are", async () => {
  const m = await mount();
  await m.send("ready");
  m.posted.length = 0;
  await m.send("texts", { a: "一" });
  expect(m.onTextsChange).toHaveBeenCalledWith({ a: "一" });
  m.rerender(<ModuleFrame {...BASE} texts={{ a: "一" }} onTextsChange={m.onTextsChange} />);
  expect(m.posted).toEqual([]);
  m.rerender(<ModuleFrame {...BASE} texts={{ a: "二" }} onTextsChange={m.onTextsChange} />);
  expect(m.posted).toEqual([envelope(m.token, "texts", { a: "二" })]);
});

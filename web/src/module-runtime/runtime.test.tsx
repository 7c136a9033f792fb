import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { useModuleState } from "@/lib/module-state";
import { EditableText } from "./editable-text";
import { componentOf, NO_COMPONENT } from "./render-module";
import { requireModule } from "./runtime";
import { timeline } from "./timeline";

// The bridge's side, as a frame has it.
function fakeBridge(state: Record<string, unknown> = {}, texts: Record<string, string> = {}) {
  const bridge = {
    state,
    texts,
    editing: false,
    getState: () => structuredClone(bridge.state),
    setState: vi.fn((next: Record<string, unknown>) => {
      bridge.state = structuredClone(next);
      window.dispatchEvent(new Event("reading:state"));
    }),
    getText: (id: string, fallback: string) =>
      Object.hasOwn(bridge.texts, id) ? bridge.texts[id] : fallback,
    setText: vi.fn((id: string, value: string) => {
      bridge.texts = { ...bridge.texts, [id]: value };
      window.dispatchEvent(new Event("reading:texts"));
    }),
    isTextEditing: () => bridge.editing,
  };
  Object.defineProperty(window, "readingModule", { value: bridge, configurable: true });
  return bridge;
}
let bridge: ReturnType<typeof fakeBridge>;
beforeEach(() => {
  bridge = fakeBridge();
});
afterEach(() => {
  delete (window as { readingModule?: unknown }).readingModule;
});

describe("the import table", () => {
  test.each(["@/components/ui/switch", "@/components/ui/book", "lodash", "react-dom/server"])(
    "%s is not offered",
    (name) => {
      expect(() => requireModule(name)).toThrow(
        `暂未提供依赖：${name}。请使用已支持的组件，或把组件实现放在同一段代码中。`,
      );
    },
  );

  test("offered modules read as compiled ES modules", () => {
    const clsx = requireModule("clsx") as {
      __esModule: boolean;
      default: (...a: unknown[]) => string;
      clsx: unknown;
    };
    expect(clsx.__esModule).toBe(true);
    expect(clsx.default("a", false, "b")).toBe("a b");
    expect(requireModule("@/components/ui/button")).toHaveProperty("Button");
    expect(requireModule("@/components/ui/editable-text")).toHaveProperty("EditableText");
  });
});

test.each([
  [{ default: "d", Pattern: "p" }, "d"],
  [{ Pattern: "p", Other: () => 1 }, "p"],
  [{ Demo: () => 1, helper: () => 2, NAME: "x" }, "Demo"],
])("the shown component %#", (exports, name) => {
  const found = componentOf(exports as Record<string, unknown>);
  expect(typeof found === "function" ? found.name || "Demo" : found).toBe(name);
});

test("two capitalised functions without default or Pattern show nothing", () => {
  expect(() => componentOf({ Demo: () => 1, Other: () => 2 })).toThrow(NO_COMPONENT);
  expect(() => componentOf({})).toThrow(NO_COMPONENT);
});

test("a set replaces the stored state; the initial object fills in on reading", () => {
  const { result } = renderHook(() => useModuleState({ count: 0, step: 1 }));
  expect(result.current[0]).toEqual({ count: 0, step: 1 });
  act(() => result.current[1]({ count: 2 } as { count: number; step: number }));
  expect(bridge.state).toEqual({ count: 2 });
  expect(result.current[0]).toEqual({ count: 2, step: 1 });
  act(() => result.current[1]((s) => ({ ...s, count: s.count + s.step })));
  expect(bridge.state).toEqual({ count: 3, step: 1 });
});

describe("editable texts", () => {
  test("typing through an input method saves once, at the end of the composition", () => {
    bridge.editing = true;
    render(<EditableText id="t1">默认</EditableText>);
    const area = screen.getByLabelText("编辑文字内容");
    fireEvent.compositionStart(area);
    fireEvent.change(area, { target: { value: "n" } });
    fireEvent.change(area, { target: { value: "你" } });
    fireEvent.change(area, { target: { value: "你好" } });
    expect(bridge.setText).not.toHaveBeenCalled();
    fireEvent.compositionEnd(area);
    fireEvent.blur(area);
    expect(bridge.setText).toHaveBeenCalledTimes(1);
    expect(bridge.setText).toHaveBeenCalledWith("t1", "你好");
  });

  test("a text that cannot be saved returns to the stored one and says why", () => {
    bridge.editing = true;
    bridge.setText.mockImplementation(() => {
      throw new Error("模块文字最多 64 KB");
    });
    render(<EditableText id="t1">默认</EditableText>);
    const area = screen.getByLabelText("编辑文字内容");
    fireEvent.change(area, { target: { value: "很长" } });
    fireEvent.blur(area);
    expect(screen.getByRole("alert").textContent).toBe("模块文字最多 64 KB");
    expect((area as HTMLTextAreaElement).value).toBe("默认");
  });

  test("two timelines without ids get different text ids", () => {
    const { Timeline, TimelineItem, TimelineTitle } = timeline;
    const { container } = render(
      <>
        {[0, 1].map((n) => (
          <Timeline key={n}>
            <TimelineItem step={1}>
              <TimelineTitle>标题</TimelineTitle>
            </TimelineItem>
          </Timeline>
        ))}
      </>,
    );
    const ids = [...container.querySelectorAll("[data-module-text]")].map((e) =>
      e.getAttribute("data-module-text"),
    );
    expect(ids).toHaveLength(2);
    expect(ids[0]).toMatch(/^timeline:.+:1:title$/);
    expect(ids[0]).not.toBe(ids[1]);
  });
});

import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { expect, test, vi } from "vitest";
import type { DocNode } from "../page-markdown/document";
import { renderEditorDrawn } from "./test-editor";

vi.mock("@/modules/module-document", () => ({ buildModuleDocument: vi.fn(() => "") }));
vi.mock("@/modules/frame-url", () => ({
  frameDocumentUrl: vi.fn(() => Promise.resolve({ url: "about:blank", dispose: vi.fn() })),
}));

const topic = (attrs: Record<string, unknown>): DocNode => ({
  type: "doc",
  content: [{ type: "interactiveModule", attrs }],
});

async function mount(attrs: Record<string, unknown>, readOnly = false) {
  const onDocumentChange = vi.fn<(doc: DocNode) => void>();
  const view = await renderEditorDrawn({
    rel: "questions/模块.md",
    document: topic(attrs),
    onDocumentChange,
    readOnly,
  });
  const moduleAttrs = () => view.editor.getJSON().content![0]!.attrs!;
  return { ...view, moduleAttrs, onDocumentChange };
}

test.each([
  [100, 50],
  [70, 70],
])("floating a module of width %d sets width %d", async (width, expected) => {
  const m = await mount({ format: "html", html: "<p>x</p>", width });
  fireEvent.change(screen.getByLabelText("模块排版"), { target: { value: "left" } });
  expect(m.moduleAttrs()).toMatchObject({ layout: "left", width: expected });
  expect(m.container.querySelector('[data-layout="left"]')).toBeTruthy();
});

test("a module without code opens its code editor; text starting with < pasted into it makes it HTML", async () => {
  const m = await mount({ format: "react" });
  const area = screen.getByLabelText("模块代码");
  act(() => {
    fireEvent.paste(area, { clipboardData: { getData: () => "  <p>你好</p>" } });
  });
  expect(m.moduleAttrs()).toMatchObject({ format: "html", html: "  <p>你好</p>" });
});

test("显示 refuses HTML with an inline handler and leaves the code editor open", async () => {
  await mount({ format: "html", html: '<button onclick="go()">x</button>' });
  // Code is there, so the module shows; its code editor opens on request.
  fireEvent.click(screen.getByText("编辑代码"));
  fireEvent.click(screen.getByText("显示"));
  await waitFor(() =>
    expect(screen.getByRole("alert").textContent).toBe("请使用 addEventListener 绑定交互事件"),
  );
  expect(screen.getByLabelText("模块代码")).toBeTruthy();
});

test("an edit over the limits is refused and the node stays as it was", async () => {
  const m = await mount({ format: "react", code: "" });
  fireEvent.change(screen.getByLabelText("模块代码"), {
    target: { value: "x".repeat(512 * 1024 + 1) },
  });
  expect(screen.getByRole("alert").textContent).toBe("模块代码最多 512 KB");
  expect(m.moduleAttrs().code).toBe("");
});

test("a read-only view shows the module without any control", async () => {
  await mount({ format: "html", html: "<p>x</p>", title: "只读模块" }, true);
  expect(screen.getByTitle("只读模块")).toBeTruthy();
  expect(screen.queryByText("编辑代码")).toBeNull();
  expect(screen.queryByLabelText("模块排版")).toBeNull();
});

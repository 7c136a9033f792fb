import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { BackBreadcrumb } from "./BackBreadcrumb";

afterEach(cleanup);

describe("BackBreadcrumb", () => {
  it("with one item shows just the heading, whose onClick is ignored", () => {
    const onClick = vi.fn();
    const { container } = render(<BackBreadcrumb items={[{ label: "报告", onClick }]} />);
    const heading = screen.getByRole("heading", { level: 1, name: "报告" });
    fireEvent.click(heading);
    expect(onClick).not.toHaveBeenCalled();
    expect(container.querySelectorAll("button")).toHaveLength(0);
    expect(container.textContent).toBe("报告");
  });

  it("puts the back button first and separates the trail, earlier items clickable only with onClick", () => {
    const onBack = vi.fn();
    const onLibrary = vi.fn();
    const { container } = render(
      <BackBreadcrumb
        items={[{ label: "资料库", onClick: onLibrary }, { label: "分组" }, { label: "书名" }]}
        onBack={onBack}
        suffix={<span>尾</span>}
      />,
    );
    expect(container.textContent).toBe("资料库/分组/书名尾");
    fireEvent.click(screen.getByRole("button", { name: "返回" }));
    fireEvent.click(screen.getByRole("button", { name: "资料库" }));
    expect(onBack).toHaveBeenCalledOnce();
    expect(onLibrary).toHaveBeenCalledOnce();
    expect(screen.queryByRole("button", { name: "分组" })).toBeNull();
    expect(screen.getByRole("button", { name: "返回" }).getAttribute("title")).toBe("返回");
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { DeleteConfirmDialog } from "./DeleteConfirmDialog";

afterEach(cleanup);

describe("DeleteConfirmDialog", () => {
  it("holds both buttons and the dialog while the deletion runs, then frees them", async () => {
    let finish!: () => void;
    const onConfirm = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const onClose = vi.fn();
    render(
      <DeleteConfirmDialog
        open
        title="删除主题「甲」？"
        description="说明"
        confirmLabel="删除主题"
        busyLabel="删除中…"
        onClose={onClose}
        onConfirm={onConfirm}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "删除主题" }));
    const busy = await screen.findByRole("button", { name: "删除中…" });
    expect(busy).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "取消" })).toHaveProperty("disabled", true);
    fireEvent.click(busy);
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();

    await act(async () => finish());
    expect(screen.getByRole("button", { name: "删除主题" })).toHaveProperty("disabled", false);
  });
});

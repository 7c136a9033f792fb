import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { buildPageRecord } from "../index/page-record";
import { buildWikiIndex } from "../index/wiki-index";
import { AttributionBadges } from "./AttributionBadges";
import { OutputCitationsNote } from "./OutputCitationsNote";
import { PendingReviewList } from "./PendingReviewList";
import { ReviewBar, ReviewStateLabel } from "./review-bars";
import { ReviewChangeCard } from "./ReviewChangeCard";
import type { ReviewChange } from "./review-diff";

afterEach(cleanup);

const change = (patch: Partial<ReviewChange>): ReviewChange => ({
  id: "x",
  kind: "rewritten",
  oldText: "旧",
  newText: "新",
  anchorIndex: 0,
  snapshotIndex: 0,
  isFrontmatter: false,
  ...patch,
});

const paragraph = (text: string, attrs?: Record<string, unknown>) =>
  JSON.stringify({ type: "paragraph", ...(attrs && { attrs }), content: [{ type: "text", text }] });

describe("review views", () => {
  it.each<[string, Partial<ReviewChange>, string]>([
    ["a rewrite", {}, "这段被改写了"],
    ["an addition", { kind: "added", oldText: undefined }, "新增"],
    ["a removal", { kind: "removed", newText: undefined }, "删除"],
  ])("titles %s and offers keep and undo", async (_n, patch, title) => {
    const onAccept = vi.fn();
    const onRevert = vi.fn();
    render(
      <ReviewChangeCard
        change={change(patch)}
        busy={false}
        onAccept={onAccept}
        onRevert={onRevert}
      />,
    );
    expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    expect(screen.queryByText("原来") !== null).toBe(patch.kind !== "added");
    await userEvent.click(screen.getByRole("button", { name: "✓ 保留" }));
    await userEvent.click(screen.getByRole("button", { name: "✗ 撤销" }));
    expect([onAccept.mock.calls.length, onRevert.mock.calls.length]).toEqual([1, 1]);
  });

  it("folds a front-matter change, and shows editor nodes as Markdown", async () => {
    render(
      <ReviewChangeCard
        change={change({ isFrontmatter: true })}
        busy
        onAccept={vi.fn()}
        onRevert={vi.fn()}
      />,
    );
    expect(screen.getByRole("heading", { name: "页面元信息已更新" })).toBeTruthy();
    expect(screen.queryByText("旧")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "展开" }));
    expect(screen.getByText("旧")).toBeTruthy();
    expect((screen.getByRole("button", { name: "✓ 保留" }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    cleanup();
    render(
      <ReviewChangeCard
        change={change({
          isTiptap: true,
          oldText: paragraph("同", { textAlign: "left" }),
          newText: paragraph("同"),
        })}
        busy={false}
        onAccept={vi.fn()}
        onRevert={vi.fn()}
      />,
    );
    expect(screen.getAllByText("同")).toHaveLength(2);
    expect(screen.getByText("格式或属性已更新")).toBeTruthy();
  });

  it("counts the changes waiting and the pages with changes", async () => {
    render(<ReviewBar count={3} open onToggle={vi.fn()} busy={false} onAcceptAll={vi.fn()} />);
    expect(screen.getByText("有 3 条未审查改动 · 审查完才能编辑")).toBeTruthy();
    expect(screen.getByRole("button", { name: "收起批注" })).toBeTruthy();
    render(<ReviewStateLabel state="dirty" remaining={2} />);
    expect(screen.getByText("有未审查改动 · 还剩 2 条")).toBeTruthy();
    const onOpenPage = vi.fn();
    const page = buildPageRecord("concepts/甲.md", "", 1);
    render(
      <PendingReviewList
        pages={[{ ...page, outLinks: [], danglingLinks: [] }]}
        onOpenPage={onOpenPage}
      />,
    );
    await userEvent.click(screen.getByRole("button", { name: "1 个页面有未审查改动" }));
    await userEvent.click(screen.getByRole("button", { name: "甲" }));
    expect(onOpenPage).toHaveBeenCalledWith("concepts/甲.md");
  });

  it("badges the editors and lists the outputs citing a page", async () => {
    render(<AttributionBadges editors={{ user: true, ai: true }} />);
    expect(screen.getByRole("img", { name: "你编辑过" })).toBeTruthy();
    expect(screen.getByRole("img", { name: "AI 编辑" })).toBeTruthy();
    const index = buildWikiIndex([
      buildPageRecord("concepts/甲.md", "", 1),
      buildPageRecord("输出/报告.md", "[[甲]]", 1),
      buildPageRecord("questions/q.md", "[[甲]]", 1),
    ]);
    const onOpenPage = vi.fn();
    render(
      <OutputCitationsNote
        page={index.byRel.get("concepts/甲.md")!}
        index={index}
        onOpenPage={onOpenPage}
      />,
    );
    await userEvent.click(screen.getByRole("button", { name: "被 1 篇输出引用" }));
    await userEvent.click(screen.getByRole("button", { name: "报告" }));
    expect(onOpenPage).toHaveBeenCalledWith("输出/报告.md");
  });
});

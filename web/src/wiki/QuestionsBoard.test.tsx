import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildPageRecord } from "./index/page-record";
import { buildWikiIndex, type WikiIndex } from "./index/wiki-index";
import { setTopicStatus } from "./page-operations";
import { QuestionsBoard } from "./QuestionsBoard";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

vi.mock("./page-operations", async (original) => ({
  ...(await original<typeof import("./page-operations")>()),
  setTopicStatus: vi.fn(async () => {}),
}));

const STATUSES = ["未解答", "部分回答", "已回答"] as const;
const COLUMNS = ["待学习", "正在学习", "阶段完成"];
const rel = (i: number) => `questions/主题${i}.md`;

// Topics 主题0…, dealt round the three columns, created on the dates `created` gives.
function topicsIndex(count: number, created: (i: number) => string = () => "2026-03-04") {
  return buildWikiIndex(
    Array.from({ length: count }, (_, i) =>
      buildPageRecord(
        rel(i),
        `---\nstatus: ${STATUSES[i % 3]}\ncreated_at: ${created(i)}\n---\n问题。\n`,
        1,
      ),
    ),
  );
}

const column = (label: string) => screen.getByRole("region", { name: label });
const cardsIn = (label: string) =>
  [...column(label).querySelectorAll("[data-topic-card]")].map((c) =>
    c.getAttribute("data-topic-card"),
  );
// The index's own order of the pages in one status.
const expectedIn = (index: WikiIndex, col: number) =>
  index.byType.question.filter((p) => p.status === STATUSES[col]).map((p) => p.rel);
// The columns are drawn in slices sized by time, so any of them can be the last to finish.
const everyColumnDrawn = (index: WikiIndex) =>
  waitFor(
    () => COLUMNS.forEach((label, col) => expect(cardsIn(label)).toEqual(expectedIn(index, col))),
    { timeout: 30000 },
  );

const { holdRest } = wikiIndexStore.getState();

beforeEach(() => {
  const noop = async () => {};
  wikiTreeStore.setState({ root: "/kb", loadRoot: noop, refreshTree: noop });
  wikiIndexStore.setState({ refresh: noop, holdRest, indexedRoot: "/kb", topicsSoFar: [] });
});
afterEach(() => {
  wikiTreeStore.setState({ root: null });
  vi.clearAllMocks();
});

describe("the topics board", () => {
  it("counts every column whole at once and draws all its cards in order, also after a refresh", async () => {
    const count = 90;
    render(<QuestionsBoard onOpenPage={() => {}} />);
    const index = topicsIndex(count);
    act(() => wikiIndexStore.setState({ index }));
    for (const label of COLUMNS)
      expect(within(column(label)).getByText(String(count / 3))).toBeTruthy();
    await everyColumnDrawn(index);

    // A refresh brings new records: a changed date shows, the rest stay as they were.
    const card = (i: number) => column("待学习").querySelector(`[data-topic-card="${rel(i)}"]`);
    const before = card(3);
    act(() =>
      wikiIndexStore.setState({
        index: topicsIndex(count, (i) => (i === 0 ? "2026-12-25" : "2026-03-04")),
      }),
    );
    expect(card(0)?.textContent).toContain("12月25日创建");
    expect(card(3)).toBe(before);
    expect(card(3)?.textContent).toContain("3月4日创建");
    COLUMNS.forEach((label, col) => expect(cardsIn(label)).toEqual(expectedIn(index, col)));
  });

  it("shows the topics read so far while the folder is loaded the first time, then the index's", async () => {
    const index = topicsIndex(30);
    act(() => wikiIndexStore.setState({ indexedRoot: null, topicsSoFar: [] }));
    render(<QuestionsBoard onOpenPage={() => {}} />);
    act(() => wikiIndexStore.setState({ topicsSoFar: index.byType.question.slice(0, 12) }));
    await waitFor(() => expect(cardsIn("待学习")).toHaveLength(4));
    expect(within(column("待学习")).getByText("4")).toBeTruthy();
    const card = column("待学习").querySelector(`[data-topic-card="${rel(0)}"]`);
    expect(card).toBeTruthy();

    act(() => wikiIndexStore.setState({ index, indexedRoot: "/kb", topicsSoFar: [] }));
    await waitFor(() => expect(cardsIn("待学习")).toHaveLength(10));
    COLUMNS.forEach((label, col) => expect(cardsIn(label)).toEqual(expectedIn(index, col)));
    expect(column("待学习").querySelector(`[data-topic-card="${rel(0)}"]`)).toBe(card);
  });

  it("holds the rest of a folder loaded the first time back until it has drawn every topic", async () => {
    const release = vi.fn();
    const holdRest = vi.fn(() => release);
    act(() =>
      wikiIndexStore.setState({ indexedRoot: null, topicsSoFar: [], topicsRead: false, holdRest }),
    );
    const { unmount } = render(<QuestionsBoard onOpenPage={() => {}} />);
    expect(holdRest).toHaveBeenCalledTimes(1);
    const topics = topicsIndex(90).byType.question;
    act(() => wikiIndexStore.setState({ topicsSoFar: topics.slice(0, 45) }));
    await waitFor(() => expect(COLUMNS.flatMap(cardsIn)).toHaveLength(45));
    expect(release).not.toHaveBeenCalled();

    act(() => wikiIndexStore.setState({ topicsSoFar: topics, topicsRead: true }));
    expect(release).not.toHaveBeenCalled();
    await waitFor(() => expect(release).toHaveBeenCalledTimes(1), { timeout: 30000 });
    for (const label of COLUMNS) expect(cardsIn(label)).toHaveLength(30);
    unmount();

    // A board gone holds nothing back.
    act(() => wikiIndexStore.setState({ topicsSoFar: [], topicsRead: false }));
    render(<QuestionsBoard onOpenPage={() => {}} />).unmount();
    expect(holdRest).toHaveBeenCalledTimes(2);
    expect(release).toHaveBeenCalledTimes(2);
  });

  it("gives every drawn card its editors and review state once they come, on the same card", async () => {
    const index = topicsIndex(90);
    render(<QuestionsBoard onOpenPage={() => {}} />);
    act(() => wikiIndexStore.setState({ index }));
    await everyColumnDrawn(index);
    const before = column("正在学习").querySelector(`[data-topic-card="${rel(88)}"]`);
    const rels = index.byType.question.map((p) => p.rel);
    act(() =>
      wikiIndexStore.setState({
        attribution: new Map(rels.map((r) => [r, { user: r === rel(88), ai: true }])),
        reviewStates: new Map(rels.map((r) => [r, r === rel(88) ? "clean" : "never"])),
      }),
    );
    await waitFor(() => expect(screen.getAllByRole("img", { name: "AI 编辑" })).toHaveLength(90), {
      timeout: 30000,
    });
    const card = column("正在学习").querySelector(`[data-topic-card="${rel(88)}"]`)!;
    expect(card).toBe(before);
    expect(within(card as HTMLElement).getByRole("img", { name: "你编辑过" })).toBeTruthy();
    expect(within(card as HTMLElement).getByRole("img", { name: "已审查" })).toBeTruthy();
    expect(screen.getAllByRole("img", { name: "你编辑过" })).toHaveLength(1);
  });

  it.each([
    [4, "阶段完成", "已回答"],
    [8, "待学习", "未解答"],
  ])("the menu of topic %i acts on that topic", async (i, label, status) => {
    render(<QuestionsBoard onOpenPage={() => {}} />);
    act(() => wikiIndexStore.setState({ index: topicsIndex(12) }));
    const title = `主题${i}`;
    fireEvent.click(await screen.findByRole("button", { name: `管理主题：${title}` }));
    fireEvent.click(await screen.findByRole("menuitem", { name: label }));
    await waitFor(() =>
      expect(vi.mocked(setTopicStatus)).toHaveBeenCalledWith("/kb", rel(i), status),
    );

    // A press on the open menu's own button closes it.
    const button = await screen.findByRole("button", { name: `管理主题：${title}` });
    fireEvent.click(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    await screen.findByRole("menuitem", { name: "删除主题" });
    fireEvent.pointerDown(button);
    fireEvent.mouseDown(button);
    fireEvent.pointerUp(button);
    fireEvent.mouseUp(button);
    fireEvent.click(button);
    await waitFor(() => expect(screen.queryByRole("menuitem", { name: "删除主题" })).toBeNull());
    expect(button.getAttribute("aria-expanded")).toBe("false");

    fireEvent.click(button);
    fireEvent.click(await screen.findByRole("menuitem", { name: "删除主题" }));
    expect(await screen.findByText(`删除主题「${title}」？`)).toBeTruthy();
  });
});

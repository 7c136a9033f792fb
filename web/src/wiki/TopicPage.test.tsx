import { render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseTopicDocument, serializeTopicDocument, toTopicDocument } from "./page/topic-document";
import { newQuestionMarkdown } from "./page-operations";
import { TopicPage, type TopicPageProps } from "./TopicPage";
import type { TopicImportEvent } from "./types";
import { readWikiFile, writeWikiFile } from "./wiki-folder";
import { wikiTreeStore } from "./wiki-tree-store";

vi.mock("./wiki-folder", async (original) => ({
  ...(await original<typeof import("./wiki-folder")>()),
  readWikiFile: vi.fn(),
  writeWikiFile: vi.fn(),
  listWikiTree: vi.fn(async () => []),
  commitWiki: vi.fn(async () => {}),
}));

// No database here: the page has no review record and its edits record nothing.
vi.mock("./review/page-records", async (original) => ({
  ...(await original<typeof import("./review/page-records")>()),
  loadReviewState: vi.fn(async () => null),
  loadReviewStates: vi.fn(async () => new Map()),
  syncEditAttribution: vi.fn(async () => new Map()),
  writeAndRecord: (_r: string, _rel: string, _t: string, write: () => Promise<void>) => write(),
}));

vi.mock("./map/PageMapAside", () => ({ PageMapAside: () => null }));

const REL = "questions/降息.md";
let onDisk = "";

beforeEach(() => {
  const document = toTopicDocument(
    newQuestionMarkdown("未解答", "2026-01-02").replace("book_ids: []", "book_ids: [b0]") +
      "正文\n",
  );
  document.materials = { folders: [{ id: "f1", name: "教材", parentId: null }], placements: {} };
  onDisk = serializeTopicDocument(document);
  vi.mocked(readWikiFile).mockImplementation(async () => onDisk);
  vi.mocked(writeWikiFile).mockImplementation(async (_root, _rel, text) => {
    onDisk = text;
  });
  wikiTreeStore.setState({ root: "/kb" });
});
afterEach(() => {
  wikiTreeStore.setState({ root: null });
  vi.clearAllMocks();
});

const event = (id: number, ids: string[], folderId?: string): TopicImportEvent => ({
  id,
  root: "/kb",
  rel: REL,
  ids,
  ...(folderId === undefined ? {} : { folderId }),
});

function renderPage(
  importEvent: TopicImportEvent | undefined,
  onImportConsumed: (id: number) => void,
) {
  const props: TopicPageProps = {
    rel: REL,
    onBack() {},
    onOpenTopicsRoot() {},
    onOpenPage() {},
    onOpenBook() {},
    onImport() {},
    importEvent,
    onImportConsumed,
    lookupBooks: async () => [],
  };
  const view = render(<TopicPage {...props} />);
  return (next: TopicImportEvent | undefined) =>
    view.rerender(<TopicPage {...props} importEvent={next} />);
}

const saved = () => {
  const document = parseTopicDocument(onDisk)!;
  return { head: document.head, placements: document.materials?.placements };
};

describe("imports into a topic", () => {
  it("joins the imported books to the page's list and files them, each event once", async () => {
    const consumed = vi.fn();
    const rerender = renderPage(event(1, ["b1", "b2"], "f1"), consumed);
    await waitFor(() => expect(consumed).toHaveBeenCalledWith(1));
    await waitFor(() => expect(saved().head).toContain("book_ids:\n  - b0\n  - b1\n  - b2\n"), {
      timeout: 3000,
    });
    expect(saved().placements).toEqual({ "book:b1": "f1", "book:b2": "f1" });

    // The same event again changes nothing; a new one into a folder gone lands at the root.
    rerender(event(1, ["b9"], "f1"));
    rerender(event(2, ["b2", "b3"], "gone"));
    await waitFor(() => expect(consumed).toHaveBeenCalledWith(2));
    await waitFor(() => expect(saved().head).toContain("  - b2\n  - b3\n"), { timeout: 3000 });
    expect(saved().head).not.toContain("b9");
    expect(consumed).toHaveBeenCalledTimes(2);
    expect(saved().placements).toEqual({ "book:b1": "f1", "book:b2": null, "book:b3": null });
  });
});

import { act, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePageEditState, type PageEditState } from "./page-edit-state";
import { parseTopicDocument, serializeTopicDocument, toTopicDocument } from "./page/topic-document";
import { newQuestionMarkdown } from "./page-operations";
import { openEditorsOf } from "./wiki-editor/open-editors";
import { typeText } from "./wiki-editor/test-editor";
import { WikiEditor } from "./wiki-editor/WikiEditor";
import { readWikiFile, writeWikiFile } from "./wiki-folder";
import { loadReviewState, saveReviewSnapshot } from "./review/page-records";
import { wikiTreeStore } from "./wiki-tree-store";

vi.mock("./wiki-folder", async (original) => ({
  ...(await original<typeof import("./wiki-folder")>()),
  readWikiFile: vi.fn(),
  writeWikiFile: vi.fn(),
  commitWiki: vi.fn(async () => {}),
}));

// No database here: the page has no review record and its edits record nothing.
vi.mock("./review/page-records", async (original) => ({
  ...(await original<typeof import("./review/page-records")>()),
  loadReviewState: vi.fn(async () => null),
  saveReviewSnapshot: vi.fn(async () => {}),
  writeAndRecord: (_r: string, _rel: string, _t: string, write: () => Promise<void>) => write(),
}));

const files = new Map<string, string>();

beforeEach(() => {
  files.clear();
  files.set("concepts/利率.md", "---\ntype: concept\n---\n开头");
  files.set(
    "questions/降息.md",
    serializeTopicDocument(toTopicDocument(newQuestionMarkdown("未解答", "2026-01-02") + "开头\n")),
  );
  vi.mocked(readWikiFile).mockImplementation(async (_root, rel) => files.get(rel) ?? "");
  vi.mocked(writeWikiFile).mockImplementation(async (_root, rel, text) => {
    files.set(rel, text);
  });
  wikiTreeStore.setState({ root: "/kb" });
});
afterEach(() => {
  wikiTreeStore.setState({ root: null });
  vi.clearAllMocks();
});

// A page view as the app's views wire one: the edit state feeding the editor its text and
// taking its changes back.
function View({ rel, onEdit }: { rel: string; onEdit(edit: PageEditState): void }) {
  const edit = usePageEditState(rel);
  onEdit(edit);
  if (edit.loading) return null;
  return (
    <WikiEditor
      key={edit.editorKey}
      rel={rel}
      {...(edit.document
        ? { document: edit.document, onDocumentChange: edit.setDocument }
        : { body: edit.draft, onChange: edit.setDraft })}
    />
  );
}

const textOn = (rel: string) => {
  const text = files.get(rel) ?? "";
  const topic = parseTopicDocument(text);
  return topic ? JSON.stringify(topic.doc) : text;
};

// The keystroke lands in the frame just before the view closes or flushes: the editor has
// drawn it but not reported it yet.
describe("a change typed just before its view closes or flushes is saved", () => {
  it.each([
    ["a Markdown page, its view closed", "concepts/利率.md", "close"],
    ["a topic document, its view closed", "questions/降息.md", "close"],
    ["a Markdown page, flushed by a guarded move", "concepts/利率.md", "flush"],
    ["a topic document, flushed by a guarded move", "questions/降息.md", "flush"],
  ])("%s", async (_name, rel, how) => {
    let edit: PageEditState | null = null;
    const view = render(<View rel={rel} onEdit={(e) => (edit = e)} />);
    await waitFor(() => expect(openEditorsOf(rel)).toHaveLength(1));
    const editor = openEditorsOf(rel)[0]!;
    act(() => {
      editor.commands.focus("end");
    });
    typeText(editor, "尾巴");
    if (how === "close") {
      view.unmount();
      await waitFor(() => expect(textOn(rel)).toContain("开头尾巴"));
    } else {
      // What the guarded move then does relies on the page being on disk when it resolves.
      await act(async () => expect(await edit!.flush()).toBe(true));
      expect(textOn(rel)).toContain("开头尾巴");
      view.unmount();
    }
  });
});

describe("typing into a page", () => {
  // Each keystroke is announced and nothing more: the page's text is written out, and the
  // view drawn again, only when the save is due.
  it.each([
    ["a Markdown page", "concepts/利率.md"],
    ["a topic document", "questions/降息.md"],
  ])("%s: draws the view once for a burst of keys and saves it after it", async (_name, rel) => {
    let edit: PageEditState | null = null;
    let renders = 0;
    const view = render(
      <View
        rel={rel}
        onEdit={(e) => {
          edit = e;
          renders++;
        }}
      />,
    );
    await waitFor(() => expect(openEditorsOf(rel)).toHaveLength(1));
    const editor = openEditorsOf(rel)[0]!;
    act(() => {
      editor.commands.focus("end");
    });
    const before = renders;
    const shown = [edit!.draft, edit!.document];
    for (const key of "尾巴五个字") {
      typeText(editor, key);
      await act(async () => {
        await new Promise((r) => setTimeout(r, 20));
      });
    }
    // Only the save state turned to pending.
    expect([renders - before, edit!.saveState]).toEqual([1, "pending"]);
    expect([edit!.draft, edit!.document]).toEqual(shown);
    expect(writeWikiFile).not.toHaveBeenCalled();
    await waitFor(() => expect(textOn(rel)).toContain("开头尾巴五个字"), { timeout: 3000 });
    await waitFor(() => expect(edit!.saveState).toBe("saved"));
    expect(writeWikiFile).toHaveBeenCalledTimes(1);
    view.unmount();
  });

  it("saves a keystroke on the page it was typed in when the view turns to another page", async () => {
    files.set("concepts/汇率.md", "---\ntype: concept\n---\n另一页");
    let edit: PageEditState | null = null;
    const view = render(<View rel="concepts/利率.md" onEdit={(e) => (edit = e)} />);
    await waitFor(() => expect(openEditorsOf("concepts/利率.md")).toHaveLength(1));
    const editor = openEditorsOf("concepts/利率.md")[0]!;
    act(() => {
      editor.commands.focus("end");
    });
    typeText(editor, "尾巴");
    view.rerender(<View rel="concepts/汇率.md" onEdit={(e) => (edit = e)} />);
    await waitFor(() => expect(files.get("concepts/利率.md")).toContain("开头尾巴"));
    await waitFor(() => expect(openEditorsOf("concepts/汇率.md")).toHaveLength(1));
    await act(async () => expect(await edit!.flush()).toBe(true));
    expect(files.get("concepts/汇率.md")).toBe("---\ntype: concept\n---\n另一页");
    view.unmount();
  });
});

it.each([
  ["a Markdown page is left as it was", "concepts/利率.md", "---\ntype: concept\n---\n开头", false],
  ["a topic document is left as it was", "questions/降息.md", null, false],
  [
    "a question page in Markdown is saved once as its topic document",
    "questions/新.md",
    "# 新\n\n开头\n",
    true,
  ],
])("opening a page untouched: %s", async (_name, rel, text, converted) => {
  if (text !== null) files.set(rel, text);
  const before = files.get(rel);
  let edit: PageEditState | null = null;
  const view = render(<View rel={rel} onEdit={(e) => (edit = e)} />);
  await waitFor(() => expect(openEditorsOf(rel)).toHaveLength(1));
  // A flush saves whatever is pending, so after it nothing more is on its way.
  await act(async () => expect(await edit!.flush()).toBe(true));
  if (converted) {
    expect(writeWikiFile).toHaveBeenCalledTimes(1);
    expect(parseTopicDocument(files.get(rel) ?? "")).not.toBeNull();
  } else {
    expect(writeWikiFile).not.toHaveBeenCalled();
    expect(files.get(rel)).toBe(before);
  }
  view.unmount();
});

// The user's own save of a page they have reviewed moves its snapshot. While that snapshot is
// being written the page must not read as changed by others: its views then close the editor
// that is being typed into.
it("a reviewed page saved by its user stays editable while its snapshot is written", async () => {
  const rel = "concepts/利率.md";
  vi.mocked(loadReviewState).mockResolvedValueOnce({
    rel,
    reviewSnapshot: files.get(rel)!,
    reviewedAt: 1,
  });
  let written = () => {};
  vi.mocked(saveReviewSnapshot).mockImplementation(
    () => new Promise<void>((resolve) => (written = resolve)),
  );
  let edit: PageEditState | null = null;
  const view = render(<View rel={rel} onEdit={(e) => (edit = e)} />);
  await waitFor(() => expect(edit!.review.state).toBe("clean"));
  const editor = openEditorsOf(rel)[0]!;
  act(() => {
    editor.commands.focus("end");
  });
  typeText(editor, "尾巴");
  await act(async () => expect(await edit!.flush()).toBe(true));
  expect(saveReviewSnapshot).toHaveBeenCalledWith("/kb", rel, files.get(rel), expect.any(Number));
  expect([edit!.review.state, edit!.editable]).toEqual(["clean", true]);
  await act(async () => written());
  expect([edit!.review.state, edit!.editable]).toEqual(["clean", true]);
  view.unmount();
});

describe("marking a page seen while the user types", () => {
  it("ends with the user's own saved text as the snapshot, the page still editable", async () => {
    const rel = "concepts/利率.md";
    vi.mocked(loadReviewState).mockResolvedValue({ rel, reviewSnapshot: null, reviewedAt: null });
    // The mark's snapshot write is slow: the user's save lands while it is under way.
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    vi.mocked(saveReviewSnapshot).mockImplementationOnce(() => gate);
    let edit: PageEditState | null = null;
    render(<View rel={rel} onEdit={(e) => (edit = e)} />);
    await waitFor(() => expect(edit!.review.state).toBe("never"));
    const editor = openEditorsOf(rel)[0]!;
    act(() => {
      editor.commands.focus("end");
    });
    act(() => edit!.review.markSeen());
    typeText(editor, "尾巴");
    await act(async () => expect(await edit!.flush()).toBe(true));
    await act(async () => release());
    await waitFor(() => expect(edit!.review.state).toBe("clean"));
    const snapshots = vi.mocked(saveReviewSnapshot).mock.calls.map((c) => c[2]);
    expect(snapshots.at(-1)).toBe(files.get(rel));
    expect(files.get(rel)).toContain("开头尾巴");
    expect(edit!.editable).toBe(true);
  });
});

// A window focus reads the page again from disk, and a page another program changed replaces
// what the view shows; a key typed while that read is on its way must not be replaced.
it("a key typed while a focus re-read is on its way stays, and is saved", async () => {
  const rel = "concepts/利率.md";
  let edit: PageEditState | null = null;
  const view = render(<View rel={rel} onEdit={(e) => (edit = e)} />);
  await waitFor(() => expect(openEditorsOf(rel)).toHaveLength(1));
  const editor = openEditorsOf(rel)[0]!;
  act(() => {
    editor.commands.focus("end");
  });
  // The agent writes a paragraph of its own; the focus's read comes back only once the user
  // has typed.
  files.set(rel, "---\ntype: concept\n---\n开头\n\n代理的段落\n");
  let answer!: () => void;
  vi.mocked(readWikiFile).mockImplementationOnce(
    (_root, r) => new Promise((resolve) => (answer = () => resolve(files.get(r) ?? ""))),
  );
  const later = Date.now() + 10_000;
  vi.spyOn(Date, "now").mockReturnValue(later);
  act(() => {
    window.dispatchEvent(new Event("focus"));
  });
  typeText(editor, "尾巴");
  await act(async () => answer());
  expect(openEditorsOf(rel)).toEqual([editor]);
  await act(async () => expect(await edit!.flush()).toBe(true));
  // The agent's write meets the save natively, which merges the two; this fake disk has no check.
  expect(files.get(rel)).toContain("开头尾巴");
  vi.mocked(Date.now).mockRestore();
  view.unmount();
});

// The shell's wiring, with the pages replaced by stand-ins that record their props and
// mounts, so the tests can act as the pages would.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useEffect, type ReactNode } from "react";
import { ONBOARDING_SEEN_KEY } from "@/ai/KeyOnboardingDialog";
import { TooltipProvider } from "@/components/ui/tooltip";
import { booksStore } from "@/library/books-store";
import { libraryBook } from "../../test/books";
import { readerChromeStore } from "@/reader/reader-chrome-store";
import { translationStore } from "@/reader/translation-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { AppShell } from "./AppShell";
import { SIDEBAR_OPEN_KEY } from "./sidebar-state";

type Props = Record<string, unknown>;
const pages = vi.hoisted(() => ({
  props: {} as Record<string, Props>,
  mounts: {} as Record<string, number>,
}));

function standIn(name: string) {
  return function StandIn(props: Props) {
    pages.props[name] = props;
    useEffect(() => {
      pages.mounts[name] = (pages.mounts[name] ?? 0) + 1;
    }, []);
    return (
      <div data-page={name}>
        {props.importEvent ? JSON.stringify(props.importEvent) : null}
        {props.subscriptions as ReactNode}
      </div>
    );
  };
}

vi.mock("@/library/LibraryPage", () => ({ LibraryPage: standIn("library") }));
vi.mock("@/feeds/FeedsPage", () => ({ FeedsPage: standIn("feeds") }));
vi.mock("@/wiki/QuestionsBoard", () => ({ QuestionsBoard: standIn("questions") }));
vi.mock("@/library/BookSpacePage", () => ({ BookSpacePage: standIn("bookSpace") }));
vi.mock("@/wiki/TopicPage", () => ({ TopicPage: standIn("topic") }));
vi.mock("@/reader/ReaderPage", () => ({ ReaderPage: standIn("reader") }));
vi.mock("@/import/ImportDialog", () => ({ ImportDialog: standIn("import") }));
vi.mock("@/ai/ApiKeySettingsDialog", () => ({ ApiKeySettingsDialog: standIn("settings") }));

const book = libraryBook("a", { title: "书名" });

const page = () =>
  document.querySelector("#app-page-panel [data-page]")?.getAttribute("data-page") ?? null;
const sidebar = () =>
  document.querySelector('[data-slot="sidebar"]')?.getAttribute("data-state") ?? null;
const call = async (name: string, fn: string, ...args: unknown[]) => {
  await act(async () => {
    await (pages.props[name]![fn] as (...a: unknown[]) => unknown)(...args);
  });
};
const click = (name: string) => {
  act(() => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
};

beforeEach(() => {
  pages.props = {};
  pages.mounts = {};
  booksStore.setState({ books: [book] });
  wikiTreeStore.setState({ root: "/kb", dirty: false });
  // Without keys the first-run key dialog would open over the pages.
  localStorage.setItem(ONBOARDING_SEEN_KEY, "1");
  render(
    <TooltipProvider delay={0}>
      <AppShell />
    </TooltipProvider>,
  );
});

afterEach(() => {
  localStorage.clear();
  readerChromeStore.setState({ immersive: false });
});

describe("AppShell", () => {
  it("opens on the questions board and keeps one library page across the feed moves", async () => {
    expect(page()).toBe("questions");
    await act(async () => click("订阅"));
    expect(page()).toBe("library");
    await call("feeds", "onOpenManager");
    expect(pages.props.feeds!.view).toBe("manager");
    expect(pages.props.library!.showSubscriptions).toBe(true);
    await call("feeds", "onOpenItem", "i1");
    expect(pages.props.feeds).toMatchObject({ view: "item", itemId: "i1" });
    await call("feeds", "onOpenInbox");
    expect(pages.props.feeds!.view).toBe("list");
    expect(pages.props.library!.showSubscriptions).toBe(false);
    // The other tab shows over the library, which waits hidden with what it drew.
    await act(async () => click("主题"));
    expect(page()).toBe("questions");
    expect(pages.props.library!.hidden).toBe(true);
    await act(async () => click("书架"));
    expect(page()).toBe("library");
    expect(pages.props.library!.hidden).toBe(false);
    expect(pages.mounts).toMatchObject({ library: 1, feeds: 1, questions: 2 });
  });

  it("collapses the sidebar while reading, hides it while immersive and restores it afterwards", async () => {
    await act(async () => click("书架"));
    await call("library", "onOpenBook", "a");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("书名");
    expect(sidebar()).toBe("collapsed");
    act(() => readerChromeStore.setState({ immersive: true }));
    expect(sidebar()).toBeNull();
    act(() => readerChromeStore.setState({ immersive: false }));
    expect(sidebar()).toBe("collapsed");
    click("返回");
    expect(page()).toBe("library");
    expect(sidebar()).toBe("expanded");
    expect(localStorage.getItem(SIDEBAR_OPEN_KEY)).toBeNull();
  });

  it("delivers a topic import that finished after the user left, and never one from the library", async () => {
    await call("questions", "onOpenPage", "questions/q.md");
    expect(page()).toBe("topic");
    await call("topic", "onImport", "f1");
    expect(pages.props.import!.open).toBe(true);
    await call("topic", "onBack");
    await call("import", "onImported", ["b1"]);

    await act(async () => click("书架"));
    await call("library", "onImport");
    await call("import", "onImported", ["b2"]);

    await act(async () => click("主题"));
    await call("questions", "onOpenPage", "questions/q.md");
    expect(pages.props.topic!.importEvent).toEqual({
      id: 1,
      root: "/kb",
      rel: "questions/q.md",
      folderId: "f1",
      ids: ["b1"],
    });
    await call("topic", "onImportConsumed", 1);
    expect(pages.props.topic!.importEvent).toBeUndefined();
  });

  it("hands the book space its chosen page only under the folder it was chosen in", async () => {
    await act(async () => click("书架"));
    await call("library", "onOpenBookSpace", "a");
    expect(pages.props.bookSpace).toMatchObject({ bookId: "a", selectedRel: undefined });
    await call("bookSpace", "onSelectPage", "sources/a.md");
    expect(pages.props.bookSpace!.selectedRel).toBe("sources/a.md");
    act(() => wikiTreeStore.setState({ root: "/other" }));
    expect(pages.props.bookSpace!.selectedRel).toBeUndefined();
    expect(pages.mounts.bookSpace).toBe(2);
    act(() => wikiTreeStore.setState({ root: "/kb" }));
    expect(pages.props.bookSpace!.selectedRel).toBe("sources/a.md");
  });

  it("stores the DeepSeek key from the settings dialog through the readers' translation store", async () => {
    await call("settings", "storeDeepSeekKey", "sk-new");
    expect(translationStore.getState().apiKey).toBe("sk-new");
  });
});

// The shell's navigation operations. Pages never change the route themselves: they call
// these, and only these decide whether a step pushes, replaces or resets the stack.
import { booksStore } from "@/library/books-store";
import { librarySectionStore, type LibrarySection } from "@/library/library-section-store";
import { feedStore } from "@/feeds/feed-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { isOutputDocRel } from "@/wiki/output-doc";
import type { PageNavigationHandle } from "@/wiki/types";
import { LIBRARY_ROUTE, QUESTIONS_ROUTE, type AppTab, type PageRoute } from "./page-route";
import type { PageStack } from "./page-stack";
import type { TopicImportTarget } from "./topic-imports";

export const LEAVE_DIRTY_QUESTION = "有未保存的修改，确定离开吗？";

export interface NavigationDeps {
  stack: Pick<PageStack, "latest" | "push" | "replace" | "back" | "reset">;
  // The handle that an open book space places for the flush guard.
  navigationRef: { current: PageNavigationHandle | null };
  confirm(message: string): Promise<boolean>;
  notify(message: string): void;
  openImport(target: TopicImportTarget | null): void;
  openSettings(): void;
}

const isKnowledgePage = (r: PageRoute) => r.page === "wiki" || r.page === "outputDoc";

export function createShellNavigation(deps: NavigationDeps) {
  const { stack } = deps;

  // A book space saves before it is left; a false answer (or no handle) cancels the move,
  // and the book space has already told the user why.
  async function flushGuard(): Promise<boolean> {
    const handle = deps.navigationRef.current;
    if (!handle) return false;
    try {
      return (await handle.flush()) === true;
    } catch (error) {
      console.error("[shell] 离开前保存失败:", error);
      return false;
    }
  }

  // A knowledge page whose last save failed asks before it is left.
  async function dirtyGuard(): Promise<boolean> {
    try {
      return await deps.confirm(LEAVE_DIRTY_QUESTION);
    } catch (error) {
      // Without an answer the edits win: stay.
      console.error("[shell] 确认对话框失败:", error);
      return false;
    }
  }

  // Runs the guards that apply to leaving `from`. Resolves at once, without yielding, when
  // none applies, so unguarded moves land in the order they were issued.
  function leave(
    from: PageRoute,
    guards: { flush: boolean; dirty: boolean },
  ): true | Promise<boolean> {
    const flush = guards.flush && from.page === "bookSpace";
    const dirty = guards.dirty && isKnowledgePage(from) && wikiTreeStore.getState().dirty;
    if (!flush && !dirty) return true;
    return (async () => (!flush || (await flushGuard())) && (!dirty || (await dirtyGuard())))();
  }

  async function openBook(bookId: string): Promise<void> {
    const from = stack.latest();
    const pass = leave(from, { flush: true, dirty: false });
    if (pass !== true && !(await pass)) return;
    const books = booksStore.getState();
    const book = books.books.find((b) => b.id === bookId);
    if (!book) return;
    // An unready transcript is neither opened nor marked opened.
    if (book.format === "transcript" && book.transcriptReady !== true) {
      deps.notify("转写完成后即可阅读");
      return;
    }
    books.markOpened(bookId);
    const route: PageRoute = { page: "reader", bookId };
    if (from.page === "reader") stack.replace(route);
    else stack.push(route);
  }

  function openBookSpace(bookId: string): void {
    booksStore.getState().markOpened(bookId);
    stack.push({ page: "bookSpace", bookId });
  }

  async function openWikiPage(rel: string): Promise<void> {
    const from = stack.latest();
    if (isKnowledgePage(from) && (from as { rel: string }).rel === rel) return;
    const pass = leave(from, { flush: true, dirty: true });
    if (pass !== true && !(await pass)) return;
    stack.push(isOutputDocRel(rel) ? { page: "outputDoc", rel } : { page: "wiki", rel });
  }

  async function selectTab(tab: AppTab): Promise<boolean> {
    const pass = leave(stack.latest(), { flush: true, dirty: true });
    if (pass !== true && !(await pass)) return false;
    stack.replace({ page: "tab", tab });
    return true;
  }

  async function selectLibrarySection(section: LibrarySection): Promise<void> {
    if (await selectTab("library")) librarySectionStore.getState().setSection(section);
  }

  // With an argument (null for all feeds) the inbox also switches feed.
  function openInbox(feedId?: string | null): void {
    if (feedId !== undefined) feedStore.getState().selectFeed(feedId);
    librarySectionStore.getState().setSection("subscriptions");
    stack.reset(LIBRARY_ROUTE);
  }

  function openFeedItem(itemId: string): void {
    const route: PageRoute = { page: "feedItem", itemId };
    if (stack.latest().page === "feedItem") stack.replace(route);
    else stack.push(route);
  }

  function openFeedManager(): void {
    if (stack.latest().page !== "feedManager") stack.push({ page: "feedManager" });
  }

  // A book saved from a feed item takes the item's place, with none of openBook's checks.
  function openSavedFeedBook(bookId: string): void {
    stack.replace({ page: "reader", bookId });
  }

  function showRenamedOutputDoc(rel: string): void {
    const route: PageRoute = { page: "outputDoc", rel };
    if (stack.latest().page === "outputDoc") stack.replace(route);
    else stack.push(route);
  }

  function openLibraryRoot(): void {
    stack.reset(LIBRARY_ROUTE);
  }

  function openTopicsRoot(): void {
    stack.reset(QUESTIONS_ROUTE);
  }

  // Back from a knowledge page whose last save failed asks like the other guarded moves,
  // so the unsaved text is never dropped without a word.
  async function back(): Promise<void> {
    const pass = leave(stack.latest(), { flush: false, dirty: true });
    if (pass !== true && !(await pass)) return;
    stack.back();
  }

  // The book space remembers its page for the knowledge-base root it was chosen under.
  function selectBookSpacePage(rel: string | null): void {
    const from = stack.latest();
    if (from.page !== "bookSpace") return;
    stack.replace({ ...from, selectedRoot: wikiTreeStore.getState().root, selectedRel: rel });
  }

  function openImportDialog(): void {
    deps.openImport(null);
  }

  // Without a knowledge-base folder there is no topic to attach the import to.
  function openTopicImport(folderId?: string): void {
    const root = wikiTreeStore.getState().root;
    const from = stack.latest();
    if (!root || from.page !== "wiki") return;
    deps.openImport(
      folderId === undefined ? { root, rel: from.rel } : { root, rel: from.rel, folderId },
    );
  }

  return {
    openBook,
    openBookSpace,
    openWikiPage,
    selectTab,
    selectLibrarySection,
    openInbox,
    openFeedItem,
    openFeedManager,
    openSavedFeedBook,
    showRenamedOutputDoc,
    openLibraryRoot,
    openTopicsRoot,
    back,
    selectBookSpacePage,
    openImportDialog,
    openTopicImport,
    openSettings: deps.openSettings,
  };
}

export type ShellNavigation = ReturnType<typeof createShellNavigation>;

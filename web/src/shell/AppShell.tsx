// The application's frame: the page stack and the page it shows, the sidebar, the reader
// header, the application-wide dialogs and the toast area.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { toast } from "sonner";
import { useStore } from "@/lib/store";
import { registerE2e } from "@/lib/shell";
import { SidebarInset, SidebarProvider } from "@/components/ui/sidebar";
import { Toaster } from "@/components/ui/sonner";
import { ApiKeySettingsDialog } from "@/ai/ApiKeySettingsDialog";
import { KeyOnboardingDialog } from "@/ai/KeyOnboardingDialog";
import { keySettingsStore, openKeySettings, setKeySettingsOpen } from "@/ai/key-settings";
import { startExtensionImportListener } from "@/assistant/extension-import";
import { startMcpToolListener } from "@/assistant/mcp-tools";
import { FeedsPage, type InboxView } from "@/feeds/FeedsPage";
import { feedStore } from "@/feeds/feed-store";
import { ImportDialog } from "@/import/ImportDialog";
import { BookSpacePage } from "@/library/BookSpacePage";
import { LibraryPage } from "@/library/LibraryPage";
import { getBookDigests } from "@/library/library-repository";
import { ReaderPage } from "@/reader/ReaderPage";
import { readerChromeStore } from "@/reader/reader-chrome-store";
import { translationStore } from "@/reader/translation-store";
import { OutputDocumentPage } from "@/wiki/OutputDocumentPage";
import { QuestionsBoard } from "@/wiki/QuestionsBoard";
import { TopicPage } from "@/wiki/TopicPage";
import type { PageNavigationHandle } from "@/wiki/types";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { AppSidebar } from "./AppSidebar";
import { askConfirm } from "./ask-confirm";
import { createShellNavigation, type ShellNavigation } from "./navigation";
import { LIBRARY_ROUTE, QUESTIONS_ROUTE, activeTabOf, type PageRoute } from "./page-route";
import { usePageStack } from "./page-stack";
import { ReaderHeader } from "./ReaderHeader";
import { RenderFaultProbe } from "./render-fault";
import { useSidebarState } from "./sidebar-state";
import { useTopicImports } from "./topic-imports";

// Once per page load, also when strict mode mounts the shell twice. The shell neither waits
// for these nor catches their failures: each reports its own.
let backgroundStarted = false;
function startBackgroundWork(): void {
  if (backgroundStarted) return;
  backgroundStarted = true;
  void startExtensionImportListener();
  void startMcpToolListener();
  void feedStore.getState().init();
}

// The readers translate with the DeepSeek key, so the settings dialog stores it through their store.
const storeDeepSeekKey = (key: string) => translationStore.getState().setApiKey(key);

const SIDEBAR_STYLE = { "--sidebar-width-icon": "4.5rem" } as CSSProperties;

export function AppShell() {
  const pages = usePageStack(QUESTIONS_ROUTE);
  const { current, stack } = pages;
  const navigationRef = useRef<PageNavigationHandle | null>(null);
  const settingsOpen = useStore(keySettingsStore, (s) => s.open);
  const [importOpen, setImportOpen] = useState(false);
  const imports = useTopicImports();
  const { setTarget } = imports;
  const { latest, push, replace, back, reset } = pages;

  const nav = useMemo(
    () =>
      // The navigation keeps the ref for its guards and reads it only when they run.
      // eslint-disable-next-line react-hooks/refs -- the ref is passed, not read, here
      createShellNavigation({
        stack: { latest, push, replace, back, reset },
        navigationRef,
        confirm: askConfirm,
        notify: (message) => toast(message),
        openImport(target) {
          setTarget(target);
          setImportOpen(true);
        },
        openSettings: openKeySettings,
      }),
    [latest, push, replace, back, reset, setTarget],
  );

  useEffect(startBackgroundWork, []);
  // End-to-end runs open knowledge-base pages the way a link does.
  useEffect(() => registerE2e({ openWikiPage: nav.openWikiPage }), [nav]);

  const reading = current.page === "reader";
  const { open, setSidebarOpen } = useSidebarState(reading);
  const immersive = useStore(readerChromeStore, (s) => s.immersive);
  const root = useStore(wikiTreeStore, (s) => s.root);

  return (
    <>
      <SidebarProvider
        open={open}
        onOpenChange={setSidebarOpen}
        style={SIDEBAR_STYLE}
        className="h-svh"
      >
        {!(reading && immersive) && (
          <AppSidebar
            activeTab={activeTabOf(stack)}
            onSelectLibrary={(section) => void nav.selectLibrarySection(section)}
            onSelectTopics={() => void nav.selectTab("questions")}
            onOpenSettings={nav.openSettings}
          />
        )}
        <SidebarInset className="min-w-0 overflow-hidden">
          {current.page === "reader" && (
            <ReaderHeader
              scene="reader"
              bookId={current.bookId}
              onBack={() => void nav.back()}
              onOpenLibraryRoot={nav.openLibraryRoot}
            />
          )}
          <div id="app-page-panel" className="relative min-h-0 flex-1 overflow-hidden">
            <PagePanel
              route={current}
              root={root}
              nav={nav}
              navigationRef={navigationRef}
              imports={imports}
            />
            <RenderFaultProbe />
          </div>
        </SidebarInset>
      </SidebarProvider>
      <ImportDialog
        open={importOpen}
        onOpenChange={setImportOpen}
        onImported={imports.onImported}
      />
      <ApiKeySettingsDialog
        open={settingsOpen}
        onOpenChange={setKeySettingsOpen}
        storeDeepSeekKey={storeDeepSeekKey}
      />
      <KeyOnboardingDialog onOpenSettings={nav.openSettings} />
      <Toaster />
    </>
  );
}

interface PagePanelProps {
  route: PageRoute;
  root: string | null;
  nav: ShellNavigation;
  navigationRef: { current: PageNavigationHandle | null };
  imports: ReturnType<typeof useTopicImports>;
}

// Exactly one page fills the panel. The library page has no key, so it stays mounted (with
// its sort order, scroll and loaded sections) while the route moves among the library tab,
// the feed manager and feed items, and once shown it stays, hidden, behind the other tab,
// so switching tabs back draws nothing again; the other pages mount afresh when their key
// changes.
function PagePanel(props: PagePanelProps) {
  const { route } = props;
  const onLibrary = route.page === "tab" ? route.tab === "library" : isLibraryRoute(route);
  const onTab = route.page === "tab";
  const [libraryShown, setLibraryShown] = useState(onLibrary);
  if (onLibrary && !libraryShown) setLibraryShown(true);
  const keepLibrary = onLibrary || (onTab && libraryShown);
  return (
    <>
      {!onLibrary && <PanelPage key="page" {...props} />}
      {keepLibrary && (
        <PanelPage
          key="library"
          {...props}
          route={onLibrary ? route : LIBRARY_ROUTE}
          hidden={!onLibrary}
        />
      )}
    </>
  );
}

function isLibraryRoute(route: PageRoute): boolean {
  return route.page === "feedManager" || route.page === "feedItem";
}

function PanelPage({
  route,
  root,
  nav,
  navigationRef,
  imports,
  hidden = false,
}: PagePanelProps & { hidden?: boolean }) {
  const back = () => void nav.back();
  const openBook = (bookId: string) => void nav.openBook(bookId);
  const openPage = (rel: string) => void nav.openWikiPage(rel);
  const library = (inboxView: InboxView, inboxItemId?: string) => (
    <LibraryPage
      hidden={hidden}
      showSubscriptions={inboxView !== "list"}
      subscriptions={
        <FeedsPage
          view={inboxView}
          itemId={inboxItemId}
          onOpenItem={nav.openFeedItem}
          onOpenManager={nav.openFeedManager}
          onOpenInbox={nav.openInbox}
          onOpenBook={openBook}
          onOpenSavedBook={nav.openSavedFeedBook}
        />
      }
      onOpenBookSpace={nav.openBookSpace}
      onOpenBook={openBook}
      onOpenWikiPage={openPage}
      onImport={nav.openImportDialog}
    />
  );
  switch (route.page) {
    case "tab":
      return route.tab === "questions" ? <QuestionsBoard onOpenPage={openPage} /> : library("list");
    case "feedManager":
      return library("manager");
    case "feedItem":
      return library("item", route.itemId);
    case "bookSpace":
      return (
        <BookSpacePage
          key={`${root ?? ""}\u0000${route.bookId}`}
          bookId={route.bookId}
          selectedRel={
            route.selectedRoot !== undefined && route.selectedRoot === root
              ? route.selectedRel
              : undefined
          }
          onSelectPage={nav.selectBookSpacePage}
          navigationRef={navigationRef}
          onBack={back}
          onOpenBook={openBook}
          onOpenPage={openPage}
        />
      );
    case "reader":
      return (
        <ReaderPage key={route.bookId} bookId={route.bookId} onBack={back} onOpenPage={openPage} />
      );
    case "wiki":
      return (
        <TopicPage
          key={route.rel}
          rel={route.rel}
          onBack={back}
          onOpenTopicsRoot={nav.openTopicsRoot}
          onOpenPage={openPage}
          onOpenBook={openBook}
          onImport={nav.openTopicImport}
          importEvent={imports.eventFor(root, route.rel)}
          onImportConsumed={imports.consume}
          lookupBooks={getBookDigests}
        />
      );
    case "outputDoc":
      return (
        <OutputDocumentPage
          key={route.rel}
          rel={route.rel}
          onBack={back}
          onRenamed={nav.showRenamedOutputDoc}
          onOpenPage={openPage}
          onOpenBook={openBook}
          onBrowse={() => void nav.selectTab("questions")}
          lookupBooks={getBookDigests}
        />
      );
  }
}

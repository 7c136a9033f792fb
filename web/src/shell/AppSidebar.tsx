// The application's left navigation: the library with its two sections, the topics, the
// settings, and the button that folds the sidebar to a column of icons.
import { useState } from "react";
import {
  BookOpenIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  HashIcon,
  LibraryIcon,
  SettingsIcon,
} from "lucide-react";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "@/components/ui/collapsible";
import {
  Sidebar,
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarHeader,
  SidebarMenu,
  SidebarMenuBadge,
  SidebarMenuButton,
  SidebarMenuItem,
  SidebarMenuSub,
  SidebarMenuSubButton,
  SidebarMenuSubItem,
  useSidebar,
} from "@/components/ui/sidebar";
import { booksStore } from "@/library/books-store";
import { librarySectionStore, type LibrarySection } from "@/library/library-section-store";
import { feedStore } from "@/feeds/feed-store";
import { wikiIndexStore, type WikiIndexState } from "@/wiki/wiki-index-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import type { AppTab } from "./page-route";

export interface AppSidebarProps {
  activeTab: AppTab;
  onSelectLibrary(section: LibrarySection): void;
  onSelectTopics(): void;
  onOpenSettings(): void;
}

// The number of questions, only when the index is complete and belongs to the chosen folder.
export function questionCount(
  root: string | null,
  index: Pick<WikiIndexState, "index" | "indexedRoot" | "loading" | "error">,
): number | null {
  if (!root || index.indexedRoot !== root || index.loading || index.error) return null;
  if (index.index.readFailures.length > 0) return null;
  return index.index.byType.question.length;
}

const PAGE_PANEL = "app-page-panel";

function UnreadDot({ className }: { className?: string }) {
  return (
    <span
      role="img"
      aria-label="有未读内容"
      className={cn("size-1.5 shrink-0 rounded-full bg-red-500", className)}
    />
  );
}

export function AppSidebar({
  activeTab,
  onSelectLibrary,
  onSelectTopics,
  onOpenSettings,
}: AppSidebarProps) {
  const { state, setOpen, toggleSidebar } = useSidebar();
  const collapsed = state === "collapsed";
  const section = useStore(librarySectionStore, (s) => s.section);
  const root = useStore(wikiTreeStore, (s) => s.root);
  // The count alone: the index's store changes many times while a folder loads.
  const count = useStore(wikiIndexStore, (s) => questionCount(root, s));
  const anyUnopened = useStore(booksStore, (s) => s.books.some((b) => b.firstOpenedAt === null));
  const unseenToday = useStore(feedStore, (s) => s.unseenTodayCount);
  const [libraryOpen, setLibraryOpen] = useState(true);

  // Folded, one dot on the library says something is unread; unfolded, each entry carries
  // its own (a book never opened on the shelf, an item seen today on the subscriptions).
  const unread = anyUnopened || unseenToday > 0;
  // Also names the shortcut's key: ⌘ on Apple platforms, Ctrl elsewhere.
  const isMac = /Mac|iPhone|iPad/.test(`${navigator.platform} ${navigator.userAgent}`);
  const padCollapsed = collapsed && "px-5";

  const libraryActive = (s: LibrarySection) => activeTab === "library" && section === s;
  const topicsActive = activeTab === "questions";

  // Folded to icons, the library button unfolds the sidebar with its group open.
  const onLibraryOpenChange = (next: boolean) => {
    if (collapsed) {
      setOpen(true);
      setLibraryOpen(true);
    } else {
      setLibraryOpen(next);
    }
  };

  return (
    <Sidebar collapsible="icon">
      <div className={isMac ? "h-[38px] shrink-0" : "h-2 shrink-0"} />
      <SidebarHeader className={cn("py-0", padCollapsed)}>
        <div className="flex h-8 items-center gap-2 px-0.5">
          <div className="flex size-7 shrink-0 items-center justify-center rounded-md bg-foreground text-background">
            <BookOpenIcon className="size-4" aria-hidden="true" />
          </div>
          <span
            className={cn(
              "truncate text-sm font-semibold transition-opacity duration-100",
              collapsed && "opacity-0",
            )}
          >
            澄阅
          </span>
        </div>
      </SidebarHeader>
      <SidebarContent>
        <SidebarGroup className={cn(padCollapsed)}>
          <SidebarMenu>
            <Collapsible
              open={libraryOpen}
              onOpenChange={onLibraryOpenChange}
              render={<SidebarMenuItem />}
            >
              <CollapsibleTrigger render={<SidebarMenuButton tooltip="资料库" />}>
                <LibraryIcon />
                <span>资料库</span>
                {!collapsed && (
                  <ChevronRightIcon
                    className={cn("ml-auto transition-transform", libraryOpen && "rotate-90")}
                  />
                )}
              </CollapsibleTrigger>
              {collapsed && unread && (
                <UnreadDot className="absolute top-[7px] right-[7px] ring-2 ring-sidebar" />
              )}
              <CollapsibleContent>
                <SidebarMenuSub>
                  {(["shelf", "subscriptions"] as const).map((s) => (
                    <SidebarMenuSubItem key={s}>
                      <SidebarMenuSubButton
                        render={<button type="button" />}
                        isActive={libraryActive(s)}
                        aria-current={libraryActive(s) ? "page" : undefined}
                        aria-controls={PAGE_PANEL}
                        onClick={() => onSelectLibrary(s)}
                      >
                        <span>{s === "shelf" ? "书架" : "订阅"}</span>
                        {!collapsed && (s === "shelf" ? anyUnopened : unseenToday > 0) && (
                          <UnreadDot />
                        )}
                      </SidebarMenuSubButton>
                    </SidebarMenuSubItem>
                  ))}
                </SidebarMenuSub>
              </CollapsibleContent>
            </Collapsible>
            <SidebarMenuItem className="mt-0.5">
              <SidebarMenuButton
                tooltip="主题"
                isActive={topicsActive}
                aria-current={topicsActive ? "page" : undefined}
                aria-controls={PAGE_PANEL}
                onClick={onSelectTopics}
              >
                <HashIcon />
                <span>主题</span>
              </SidebarMenuButton>
              {count !== null &&
                (collapsed ? (
                  <span
                    aria-hidden="true"
                    className="absolute top-[7px] right-[7px] size-1.5 rounded-full bg-primary"
                  />
                ) : (
                  <SidebarMenuBadge className="bg-primary/10 text-[11px] text-primary">
                    {count}
                  </SidebarMenuBadge>
                ))}
            </SidebarMenuItem>
          </SidebarMenu>
        </SidebarGroup>
      </SidebarContent>
      <SidebarFooter className={cn(padCollapsed)}>
        <SidebarMenu>
          <SidebarMenuItem>
            <SidebarMenuButton tooltip="设置" onClick={onOpenSettings}>
              <SettingsIcon />
              <span>设置</span>
            </SidebarMenuButton>
          </SidebarMenuItem>
        </SidebarMenu>
      </SidebarFooter>
      <button
        type="button"
        aria-label={collapsed ? "展开侧栏" : "折叠侧栏"}
        title={`${collapsed ? "展开侧栏" : "折叠侧栏"}（${isMac ? "⌘B" : "Ctrl+B"}）`}
        onClick={toggleSidebar}
        className="absolute top-[46px] -right-[11px] z-20 flex size-[22px] items-center justify-center rounded-full border border-sidebar-border bg-background text-muted-foreground shadow-sm transition-colors hover:text-foreground"
      >
        <ChevronLeftIcon
          className={cn("size-3.5 transition-transform", collapsed && "rotate-180")}
        />
      </button>
    </Sidebar>
  );
}

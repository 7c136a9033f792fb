// A book's space: the book text with the knowledge-base pages that grew out of it.
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type Ref,
} from "react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { toast } from "sonner";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { Button } from "@/components/ui/button";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import { TopicPage } from "@/wiki/TopicPage";
import { relatedPagesOfBook } from "@/wiki/index/queries";
import type { PageNavigationHandle, WikiPage } from "@/wiki/types";
import { useWikiIndex } from "@/wiki/use-wiki-index";
import { wikiIndexStore } from "@/wiki/wiki-index-store";
import { wikiTreeStore } from "@/wiki/wiki-tree-store";
import { booksStore } from "./books-store";
import { getBookDigests } from "./library-repository";
import { TranscriptionStatus } from "./TranscriptionStatus";
import type { LibraryBook } from "./types";

export interface BookSpacePageProps {
  bookId: string;
  // undefined: not chosen yet; null: the book text; otherwise a page path.
  selectedRel?: string | null;
  onSelectPage(rel: string | null): void;
  onBack(): void;
  onOpenBook(bookId: string): void;
  onOpenPage(rel: string): void;
  navigationRef: Ref<PageNavigationHandle>;
}

interface KnowledgeGroups {
  sources: WikiPage[];
  concepts: WikiPage[];
  entities: WikiPage[];
}

const NO_GROUPS: KnowledgeGroups = { sources: [], concepts: [], entities: [] };

function useKnowledge(bookId: string) {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const { index, loading, refresh } = useWikiIndex();
  const indexedRoot = useStore(wikiIndexStore, (s) => s.indexedRoot);
  const error = useStore(wikiIndexStore, (s) => s.error);
  const ready = root !== null && indexedRoot === root && !loading && error === null;
  const groups = useMemo((): KnowledgeGroups => {
    if (!ready) return NO_GROUPS;
    // Always these three groups, in this order.
    const [sources, concepts, entities] = relatedPagesOfBook(index, bookId);
    return { sources: sources!.pages, concepts: concepts!.pages, entities: entities!.pages };
  }, [ready, index, bookId]);
  let status: string | null = null;
  if (root === null) status = "尚未设置知识库目录，仍可阅读原文。";
  else if (error !== null) status = "相关知识读取失败。";
  else if (!ready) status = "正在加载相关知识…";
  else if (index.readFailures.length > 0) status = "部分知识页读取失败，列表可能不完整。";
  return { root, ready, groups, status, retry: error !== null ? refresh : null };
}

export function BookSpacePage({
  bookId,
  selectedRel,
  onSelectPage,
  onBack,
  onOpenBook,
  onOpenPage,
  navigationRef,
}: BookSpacePageProps) {
  const book = useStore(booksStore, (s) => s.books.find((b) => b.id === bookId));
  const booksLoading = useStore(booksStore, (s) => s.loading);
  const booksError = useStore(booksStore, (s) => s.error);
  const { root, ready, groups, status, retry } = useKnowledge(bookId);

  // The page is recreated when the root changes, so the root it started with is the one to keep.
  const startRoot = useRef(root);
  const closed = useRef(false);
  useEffect(() => {
    closed.current = false;
    void wikiTreeStore.getState().loadRoot();
    return () => {
      closed.current = true;
    };
  }, []);
  const pageView = useRef<PageNavigationHandle | null>(null);

  const flush = useCallback(async (): Promise<boolean> => {
    const view = pageView.current;
    let saved = true;
    if (view) {
      try {
        saved = (await view.flush()) === true;
      } catch {
        saved = false;
      }
    }
    if (closed.current || wikiTreeStore.getState().root !== startRoot.current) return false;
    if (!saved) toast.error("正文保存失败，请重试后离开");
    return saved;
  }, []);
  useImperativeHandle(navigationRef, () => ({ flush }), [flush]);

  const firstSource = groups.sources[0]?.rel ?? null;
  useEffect(() => {
    if (selectedRel === undefined && ready) onSelectPage(firstSource);
  }, [selectedRel, ready, firstSource, onSelectPage]);
  const shown = selectedRel !== undefined ? selectedRel : ready ? firstSource : null;

  const afterFlush = (then: () => void) => async () => {
    if (await flush()) then();
  };

  if (!book) {
    const message = booksLoading
      ? "正在加载资料…"
      : booksError !== null
        ? "资料读取失败，请返回资料库重试。"
        : "这份资料已不存在。";
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 text-center">
        <p className="text-sm text-muted-foreground">{message}</p>
        <Button variant="outline" size="sm" onClick={() => void afterFlush(onBack)()}>
          返回资料库
        </Button>
      </div>
    );
  }

  const choose = (rel: string | null) => afterFlush(() => onSelectPage(rel))();

  return (
    <div className="flex h-full flex-col md:flex-row">
      <nav
        aria-label="书籍空间目录"
        className="max-h-[40%] shrink-0 overflow-y-auto border-b border-border/60 p-4 md:max-h-none md:w-72 md:border-r md:border-b-0"
      >
        <BookSpaceTree
          book={book}
          groups={groups}
          ready={ready}
          shown={shown}
          onChoose={(rel) => void choose(rel)}
        />
        {status && (
          <p className="mt-4 px-2 text-xs text-muted-foreground">
            {status}
            {retry && (
              <Button
                variant="link"
                size="sm"
                className="h-auto px-1 text-xs"
                onClick={() => void retry()}
              >
                重试
              </Button>
            )}
          </p>
        )}
      </nav>
      <main className="flex min-h-0 min-w-0 flex-1 flex-col">
        <nav aria-label="资料库导航" className="shrink-0 px-6 py-3">
          <BackBreadcrumb
            items={[
              { label: "资料库", onClick: () => void afterFlush(onBack)() },
              { label: book.title },
            ]}
          />
        </nav>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 pb-8">
          {shown !== null && root !== null ? (
            <div
              key={`${root}\u0000${shown}`}
              className="h-full rounded-xl border border-border/60"
            >
              <TopicPage
                rel={shown}
                navigationRef={pageView}
                onBack={() => void afterFlush(onBack)()}
                onOpenTopicsRoot={() => void afterFlush(onBack)()}
                onOpenPage={onOpenPage}
                onOpenBook={onOpenBook}
                onImport={() => {}}
                onImportConsumed={() => {}}
                lookupBooks={getBookDigests}
              />
            </div>
          ) : (
            <BookTextCard book={book} onRead={() => onOpenBook(book.id)} />
          )}
        </div>
      </main>
    </div>
  );
}

function BookTextCard({ book, onRead }: { book: LibraryBook; onRead(): void }) {
  const unready = book.format === "transcript" && book.transcriptReady !== true;
  const started = (book.progress?.progressPercent ?? 0) !== 0;
  return (
    <section aria-label="原文" className="max-w-[800px] rounded-xl border border-border/60 p-6">
      <h2 className="text-lg font-semibold">{book.title}</h2>
      {book.author && <p className="mt-1 text-sm text-muted-foreground">{book.author}</p>}
      <p className="mt-4 text-sm text-muted-foreground">
        原文保留完整阅读进度。来源页、概念和实体整理后会显示在左侧目录。
      </p>
      {unready ? (
        <>
          <p className="mt-5 text-sm">转写完成后即可阅读原文。</p>
          <div className="mt-3 max-w-xs">
            <TranscriptionStatus book={book} />
          </div>
        </>
      ) : (
        <Button className="mt-5" onClick={onRead}>
          {started ? "继续阅读" : "阅读原文"}
        </Button>
      )}
    </section>
  );
}

const GROUPS: { key: keyof KnowledgeGroups; label: string; empty: string }[] = [
  { key: "sources", label: "来源页", empty: "尚未整理来源页" },
  { key: "concepts", label: "概念", empty: "暂无关联概念" },
  { key: "entities", label: "实体", empty: "暂无关联实体" },
];

function BookSpaceTree(props: {
  book: LibraryBook;
  groups: KnowledgeGroups;
  ready: boolean;
  shown: string | null;
  onChoose(rel: string | null): void;
}) {
  const { book, groups, ready, shown, onChoose } = props;
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const isOpen = (key: string) => open[key] !== false;
  const toggle = (key: string) => setOpen((o) => ({ ...o, [key]: !isOpen(key) }));
  return (
    <ul role="tree" className="text-sm">
      <li role="treeitem" aria-expanded={isOpen("root")} aria-selected={false}>
        <Branch label={book.title} open={isOpen("root")} onToggle={() => toggle("root")} />
        {isOpen("root") && (
          <ul role="group" className="ml-3">
            <li role="treeitem" aria-selected={shown === null}>
              <Leaf label="原文" current={shown === null} onClick={() => onChoose(null)} />
            </li>
            {GROUPS.map(({ key, label, empty }) => {
              const pages = groups[key];
              return (
                <li key={key} role="treeitem" aria-expanded={isOpen(key)} aria-selected={false}>
                  <Branch
                    label={label}
                    count={ready ? String(pages.length) : "—"}
                    open={isOpen(key)}
                    onToggle={() => toggle(key)}
                  />
                  {isOpen(key) && (
                    <ul role="group" className="ml-3">
                      {pages.length === 0 ? (
                        <li className="px-2 py-1 text-xs text-muted-foreground">{empty}</li>
                      ) : (
                        pages.map((page) => (
                          <li key={page.rel} role="treeitem" aria-selected={shown === page.rel}>
                            <Leaf
                              label={page.title}
                              current={shown === page.rel}
                              onClick={() => onChoose(page.rel)}
                            />
                          </li>
                        ))
                      )}
                    </ul>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </li>
    </ul>
  );
}

function Branch({
  label,
  count,
  open,
  onToggle,
}: {
  label: string;
  count?: string;
  open: boolean;
  onToggle(): void;
}) {
  const Icon = open ? ChevronDown : ChevronRight;
  return (
    <button
      type="button"
      onClick={onToggle}
      className="flex w-full items-center gap-1 rounded-md px-2 py-1 text-left font-medium hover:bg-muted"
    >
      <Icon className="size-3.5 shrink-0 text-muted-foreground" />
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {count !== undefined && <span className="text-xs text-muted-foreground">{count}</span>}
    </button>
  );
}

function Leaf({ label, current, onClick }: { label: string; current: boolean; onClick(): void }) {
  return (
    <button
      type="button"
      aria-current={current ? "page" : undefined}
      onClick={onClick}
      className={cn(
        "block w-full truncate rounded-md px-2 py-1 text-left hover:bg-muted",
        current && "bg-accent font-medium text-accent-foreground",
      )}
    >
      {label}
    </button>
  );
}

// Beside a book in the reader: the knowledge pages made from it (its source notes and the
// concepts and entities next to them), each previewed in the panel with a read-only editor
// from which text can be copied with its source.
import { ChevronLeft, PanelRightClose, PanelRightOpen } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { Button } from "@/components/ui/button";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import type { DocNode } from "./page-markdown/document";
import { buildPageNameMap, type PageNameMap } from "./index/page-names";
import type { WikiPage } from "./index/page-record";
import { relatedPagesOfBook } from "./index/queries";
import type { WikiIndex } from "./index/wiki-index";
import { splitPageText } from "./page/page-text";
import { parseTopicDocument } from "./page/topic-document";
import { useWikiIndex } from "./use-wiki-index";
import type { OpenPageOptions } from "./wiki-editor/page-context";
import { WikiEditor } from "./wiki-editor/WikiEditor";
import { readWikiFile } from "./wiki-folder";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

export interface RelatedKnowledgePanelProps {
  bookId: string;
  onOpenPage(rel: string): void;
}

const WIDE = "(min-width: 1024px)";

// Whether the window is at least 1024 px wide, following every change.
function useWideWindow(): boolean {
  const [wide, setWide] = useState(() => window.matchMedia?.(WIDE).matches ?? true);
  useEffect(() => {
    const query = window.matchMedia?.(WIDE);
    if (!query) return;
    const changed = () => setWide(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
  }, []);
  return wide;
}

interface Preview {
  rel: string;
  blockId?: string;
  seq: number;
}

export function RelatedKnowledgePanel({ bookId, onOpenPage }: RelatedKnowledgePanelProps) {
  const wide = useWideWindow();
  const [expanded, setExpanded] = useState(wide);
  const [followed, setFollowed] = useState(wide);
  if (followed !== wide) {
    setFollowed(wide);
    setExpanded(wide);
  }
  const root = useStore(wikiTreeStore, (s) => s.root);
  const { index, loading } = useWikiIndex();
  const error = useStore(wikiIndexStore, (s) => s.error);
  const indexedRoot = useStore(wikiIndexStore, (s) => s.indexedRoot);
  const names = useMemo(() => buildPageNameMap(index), [index]);
  const [preview, setPreview] = useState<(Preview & { book: string; root: string | null }) | null>(
    null,
  );
  // Another book or folder closes the preview.
  const shown = preview && preview.book === bookId && preview.root === root ? preview : null;
  const openPreview = (rel: string, options?: OpenPageOptions) =>
    setPreview((p) => ({
      rel,
      blockId: options?.blockId,
      seq: (p?.seq ?? 0) + 1,
      book: bookId,
      root,
    }));

  let content: React.ReactNode;
  if (root === null) content = <Note>尚未设置知识库目录。</Note>;
  else if (error !== null) content = <Note>相关知识读取失败，请稍后重试。</Note>;
  else if (loading || indexedRoot !== root) content = <Note>正在加载相关知识…</Note>;
  else if (shown)
    content = (
      <RelatedPagePreview
        key={shown.rel}
        root={root}
        preview={shown}
        page={index.byRel.get(shown.rel)}
        names={names}
        onBack={() => setPreview(null)}
        onOpenPage={onOpenPage}
        onPreview={openPreview}
      />
    );
  else content = <RelatedList index={index} bookId={bookId} onPreview={openPreview} />;

  return (
    <aside
      aria-label="相关知识"
      className={cn(
        "flex shrink-0 flex-col border-l border-border/60 bg-background",
        !expanded
          ? "w-10"
          : wide
            ? "w-80"
            : "absolute inset-y-0 right-0 z-30 w-80 max-w-[90%] shadow-xl",
      )}
    >
      <div className="flex items-center gap-2 px-2 py-2">
        {expanded && <h2 className="flex-1 px-1 text-sm font-medium">相关知识</h2>}
        <Button
          variant="ghost"
          size="icon-sm"
          aria-label={expanded ? "收起相关知识" : "展开相关知识"}
          title={expanded ? "收起相关知识" : "展开相关知识"}
          onClick={() => setExpanded(!expanded)}
        >
          {expanded ? <PanelRightClose /> : <PanelRightOpen />}
        </Button>
      </div>
      {expanded && <div className="min-h-0 flex-1 overflow-y-auto px-3 pb-3">{content}</div>}
    </aside>
  );
}

function Note({ children }: { children: React.ReactNode }) {
  return <p className="py-2 text-sm text-muted-foreground">{children}</p>;
}

function RelatedList({
  index,
  bookId,
  onPreview,
}: {
  index: WikiIndex;
  bookId: string;
  onPreview(rel: string): void;
}) {
  const groups = relatedPagesOfBook(index, bookId);
  return (
    <div className="space-y-4">
      {index.readFailures.length > 0 && (
        <p className="text-xs text-warning">部分知识页读取失败，列表可能不完整。</p>
      )}
      {groups.map((group) => (
        <section key={group.label} aria-label={group.label}>
          <h3 className="mb-1 flex items-center gap-2 text-xs font-medium text-muted-foreground">
            {group.label}
            <span>{group.pages.length}</span>
          </h3>
          {group.pages.length === 0 ? (
            <p className="text-xs text-muted-foreground">
              {group.label === "来源笔记"
                ? "这份资料还没有整理成来源笔记。"
                : `暂无直接关联的${group.label}。`}
            </p>
          ) : (
            <ul className="space-y-0.5">
              {group.pages.map((page) => (
                <li key={page.rel}>
                  <button
                    type="button"
                    aria-label={`预览：${page.title}`}
                    title={page.rel}
                    className="w-full truncate rounded-md px-2 py-1 text-left text-sm hover:bg-muted"
                    onClick={() => onPreview(page.rel)}
                  >
                    {page.title}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      ))}
    </div>
  );
}

type PreviewBody =
  | { state: "loading" }
  | { state: "failed" }
  | { state: "ready"; body: string; document: DocNode | null };

function RelatedPagePreview({
  root,
  preview,
  page,
  names,
  onBack,
  onOpenPage,
  onPreview,
}: {
  root: string;
  preview: Preview;
  page: WikiPage | undefined;
  names: PageNameMap<WikiPage>;
  onBack(): void;
  onOpenPage(rel: string): void;
  onPreview(rel: string, options?: OpenPageOptions): void;
}) {
  const { rel } = preview;
  const [body, setBody] = useState<PreviewBody>({ state: "loading" });
  useEffect(() => {
    let live = true;
    readWikiFile(root, rel).then(
      (text) => {
        if (!live) return;
        const document = parseTopicDocument(text)?.doc ?? null;
        setBody({ state: "ready", body: document ? "" : splitPageText(text).body, document });
      },
      () => live && setBody({ state: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [root, rel]);
  return (
    <div className="space-y-2">
      <div className="flex items-center gap-1">
        <Button variant="ghost" size="sm" onClick={onBack}>
          <ChevronLeft />
          返回列表
        </Button>
        <span className="flex-1" />
        <Button variant="outline" size="sm" disabled={!page} onClick={() => onOpenPage(rel)}>
          打开完整页
        </Button>
      </div>
      {!page ? (
        <Note>这个页面已不存在。</Note>
      ) : (
        <>
          <h3 className="text-base font-semibold break-words">{page.title}</h3>
          {body.state === "loading" ? (
            <Note>加载中…</Note>
          ) : body.state === "failed" ? (
            <Note>页面读取失败，请返回列表后重试。</Note>
          ) : (
            <div data-related-preview="" className="-mx-6">
              <WikiEditor
                readOnly
                rel={rel}
                fromType={page.type}
                names={names}
                onOpenPage={onPreview}
                locate={preview.blockId ? { blockId: preview.blockId, seq: preview.seq } : null}
                {...(body.document ? { document: body.document } : { body: body.body })}
              />
            </div>
          )}
        </>
      )}
    </div>
  );
}

// A knowledge-base page opened from anywhere: a question page in the topic layout with its
// side panel of relations, any other page under a bar with its type and a switch to its
// Markdown source. Both are edited in the rich editor and saved by the page's autosave.
import {
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type Ref,
  type RefObject,
} from "react";
import { ChevronLeft } from "lucide-react";
import { toast } from "sonner";
import { BackBreadcrumb } from "@/components/BackBreadcrumb";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/utils";
import { buildPageNameMap } from "./index/page-names";
import { buildPageRecord, type WikiPage } from "./index/page-record";
import {
  conflictPagesOf,
  createdDateLabel,
  mergedFromOf,
  relatedConceptsOf,
  updatedDateLabel,
} from "./index/queries";
import { updateIndexPage, type WikiIndex } from "./index/wiki-index";
import { MaterialsPanel } from "./MaterialsPanel";
import type { BookLookup } from "./map/use-graph-source";
import { ContentFrame } from "./page-body/ContentFrame";
import { EditedPageBody } from "./page-body/EditedPageBody";
import { PageView, type OpenPage } from "./page-view/PageView";
import { ConceptChips } from "./page-view/RelationsAside";
import { pageTitleOf } from "./page/page-type";
import { usePageEditState, type PageEditState } from "./page-edit-state";
import { isQuestionRel } from "./page-load";
import { pageTypeStyles } from "./presentation";
import { AttributionBadges } from "./review/AttributionBadges";
import { OutputCitationsNote } from "./review/OutputCitationsNote";
import { attributionLabel } from "./review/page-records";
import { PageListBanner } from "./review/PendingReviewList";
import { ReviewStateLabel } from "./review/review-bars";
import { SaveStateLabel } from "./SaveStateLabel";
import type { PageNavigationHandle, TopicImportEvent } from "./types";
import { usePageBooks } from "./use-page-books";
import { useTopicImport } from "./use-topic-import";
import { useWikiIndex } from "./use-wiki-index";
import type { LibraryBookRef } from "./wiki-editor/page-context";
import { WikiEditor, type WikiEditorHandle } from "./wiki-editor/WikiEditor";

export interface TopicPageProps {
  rel: string;
  onBack(): void;
  onOpenTopicsRoot(): void;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
  onImport(folderId?: string): void;
  importEvent?: TopicImportEvent;
  onImportConsumed(id: number): void;
  navigationRef?: Ref<PageNavigationHandle>;
  lookupBooks: BookLookup;
}

// The index with this question page read from the text being edited, rebuilt only when what
// the side panel and the map show of it changes, so typing rebuilds neither.
function useLiveIndex(index: WikiIndex, rel: string, edit: PageEditState): WikiIndex {
  const live = isQuestionRel(rel) && !edit.loading && edit.error === null && edit.editable;
  const record = useMemo(() => {
    if (!live || edit.fullText === "") return null;
    try {
      return buildPageRecord(rel, edit.fullText, null);
    } catch {
      return null;
    }
  }, [live, rel, edit.fullText]);
  const shape =
    record &&
    JSON.stringify([record.bookIds, record.linkNames, record.relations, record.referenceBooks]);
  const [built, setBuilt] = useState<{ base: WikiIndex; shape: string; index: WikiIndex } | null>(
    null,
  );
  if (shape !== null && (built?.base !== index || built.shape !== shape)) {
    const stored = index.byRel.get(rel)?.mtimeMs ?? null;
    let next = index;
    try {
      next = updateIndexPage(index, rel, edit.fullText, stored);
    } catch {
      // A text the index cannot read leaves the index as loaded.
    }
    setBuilt({ base: index, shape, index: next });
  }
  return shape !== null && built?.base === index && built.shape === shape ? built.index : index;
}

export function TopicPage({
  rel,
  onBack,
  onOpenTopicsRoot,
  onOpenPage,
  onOpenBook,
  onImport,
  importEvent,
  onImportConsumed,
  navigationRef,
  lookupBooks,
}: TopicPageProps) {
  const edit = usePageEditState(rel);
  const { index, attribution } = useWikiIndex();
  const liveIndex = useLiveIndex(index, rel, edit);
  const names = useMemo(() => buildPageNameMap(liveIndex), [liveIndex]);
  const page = liveIndex.byRel.get(rel);
  const editorRef = useRef<WikiEditorHandle>(null);
  const { flush } = edit;
  useImperativeHandle(navigationRef, () => ({ flush }), [flush]);

  const { books, current: currentBooks, library } = usePageBooks(page, liveIndex, lookupBooks);
  useTopicImport({ rel, edit, index, page, importEvent, onImportConsumed });
  const { setBookIds, setMaterials } = edit;

  // Leaving for a book or the board saves first.
  const afterFlush = (then: () => void, failure: string) => async () => {
    if (await flush()) then();
    else toast.error(failure);
  };
  const openBook = (bookId: string) =>
    void afterFlush(() => onOpenBook(bookId), "正文保存失败，请重试后阅读原文")();

  const editor = (open: OpenPage) => (
    <WikiEditor
      key={edit.editorKey}
      rel={rel}
      fromType={edit.pageType}
      kind="wiki"
      names={names}
      library={library}
      editorRef={editorRef}
      onOpenPage={open}
      onOpenBook={openBook}
      onSuggestingChange={edit.setSuggesting}
      {...(edit.document
        ? { document: edit.document, onDocumentChange: edit.setDocument }
        : { body: edit.draft, onChange: edit.setDraft })}
    />
  );

  const status = edit.loading ? (
    <p className="px-6 py-4 text-sm text-muted-foreground">读取中…</p>
  ) : edit.error !== null ? (
    <p className="px-6 py-4 text-sm text-danger">{edit.error}</p>
  ) : null;

  const title = isQuestionRel(rel) ? (page?.title ?? pageTitleOf(rel)) : (page?.title ?? rel);
  const map = useMemo(() => ({ lookupBooks }), [lookupBooks]);
  const frame = (
    main: (open: OpenPage, scroller: RefObject<HTMLDivElement | null>) => ReactNode,
    aside: (open: OpenPage) => ReactNode,
    left?: (openMaterial: (rel: string) => void, focusedRel: string | null) => ReactNode,
  ) => (
    <PageView
      rel={rel}
      title={title}
      index={liveIndex}
      names={names}
      main={main}
      aside={aside}
      left={left}
      map={map}
      onOpenPage={onOpenPage}
      onOpenBook={openBook}
    />
  );

  if (!isQuestionRel(rel))
    return (
      <OtherPage
        rel={rel}
        page={page}
        edit={edit}
        status={status}
        editor={editor}
        books={currentBooks}
        index={liveIndex}
        names={names}
        onBack={onBack}
        onOpenBook={openBook}
        frame={(main) => frame(main, () => null)}
      />
    );

  // Links followed inside the page open where the frame says: a peek tab, or the whole screen.
  return frame(
    (open, scroller) => (
      <ContentFrame
        scrollerRef={scroller}
        breadcrumb={
          <>
            <nav aria-label="主题导航" className="min-w-0 flex-1">
              <BackBreadcrumb
                onBack={onBack}
                items={[
                  {
                    label: "主题",
                    onClick: () =>
                      void afterFlush(onOpenTopicsRoot, "正文保存失败，请重试后返回主题")(),
                  },
                  { label: title },
                ]}
              />
            </nav>
            <SaveStateLabel state={edit.saveState} />
          </>
        }
        header={
          status ?? <PageHeader page={page} title={title} large names={names} onOpenPage={open} />
        }
      >
        {status === null && (
          <EditedPageBody
            edit={edit}
            rel={rel}
            names={names}
            editor={editor(open)}
            offerFirstReview
            onOpenPage={open}
            onOpenBook={openBook}
          />
        )}
      </ContentFrame>
    ),
    (open) =>
      page && (
        <PageAside
          page={page}
          index={liveIndex}
          attribution={attribution.get(rel)}
          onOpenPage={open}
          review={edit.review.state}
          names={names}
        />
      ),
    (openMaterial, focusedRel) =>
      page && (
        <MaterialsPanel
          page={page}
          bookIds={page.bookIds}
          index={liveIndex}
          books={books}
          materials={edit.materials}
          onChangeMaterials={edit.isTopic ? setMaterials : undefined}
          onChangeBookIds={setBookIds}
          onOpenBook={openBook}
          onOpenPage={openMaterial}
          onInsertLink={(target) => editorRef.current?.insertWikiLink(target)}
          onImport={(folderId) => onImport(folderId ?? undefined)}
          disabled={!edit.editable || edit.loading || edit.error !== null}
          focusedRel={focusedRel}
        />
      ),
  );
}

function ConflictBanner({
  pages,
  onOpenPage,
}: {
  pages: WikiPage[];
  onOpenPage(rel: string): void;
}) {
  return (
    <PageListBanner
      pages={pages}
      label={`与 ${pages.length} 个页面存在未裁决冲突`}
      className="bg-danger/10"
      onOpenPage={onOpenPage}
    />
  );
}

function PageHeader({
  page,
  title,
  large = false,
  names,
  onOpenPage,
}: {
  page: WikiPage | undefined;
  title: string;
  large?: boolean;
  names: ReturnType<typeof buildPageNameMap<WikiPage>>;
  onOpenPage(rel: string): void;
}) {
  const updated = updatedDateLabel(page?.mtimeMs);
  const created = createdDateLabel(page?.createdAt);
  const date = updated ? `${updated}更新` : created ? `${created}创建` : null;
  const merged = page ? mergedFromOf(page, names) : [];
  return (
    <header className="mb-4 space-y-1">
      <h2 className={cn("font-semibold break-words", large ? "text-2xl" : "text-lg")}>{title}</h2>
      {large && page?.summary && <p className="text-sm text-muted-foreground">{page.summary}</p>}
      {date && <p className="text-xs text-muted-foreground">{date}</p>}
      {merged.length > 0 && (
        <p className="text-xs text-muted-foreground">
          合并自：
          {merged.map(({ name, page: target }, i) => (
            <span key={`${name}-${i}`}>
              {i > 0 && "、"}
              {target ? (
                <button
                  type="button"
                  className="hover:underline"
                  title={target.rel}
                  onClick={() => onOpenPage(target.rel)}
                >
                  {name}
                </button>
              ) : (
                name
              )}
            </span>
          ))}
        </p>
      )}
    </header>
  );
}

// Beside a question page: the outputs citing it, its review line, who edited it and its
// related concepts.
function PageAside({
  page,
  index,
  attribution,
  review,
  names,
  onOpenPage,
}: {
  page: WikiPage;
  index: WikiIndex;
  attribution: { user: boolean; ai: boolean } | undefined;
  review: PageEditState["review"]["state"];
  names: ReturnType<typeof buildPageNameMap<WikiPage>>;
  onOpenPage(rel: string): void;
}) {
  const label = attributionLabel(attribution);
  const concepts = relatedConceptsOf(page, index, names);
  const conflicts = conflictPagesOf(page, index, names);
  return (
    <div className="space-y-3 text-sm">
      <ConflictBanner pages={conflicts} onOpenPage={onOpenPage} />
      <OutputCitationsNote page={page} index={index} onOpenPage={onOpenPage} />
      {review && <ReviewStateLabel state={review} />}
      {attribution && label && (
        <p className="flex items-center gap-2 text-xs text-muted-foreground">
          <AttributionBadges editors={attribution} />
          {label}
        </p>
      )}
      {concepts.length > 0 && <ConceptChips concepts={concepts} onOpenPage={onOpenPage} />}
    </div>
  );
}

// A page outside the questions: a bar with the way back, the rel, the source switch and
// the save state above the frame; a typed header; the body at most 720 px wide.
function OtherPage({
  rel,
  page,
  edit,
  status,
  editor,
  books,
  index,
  names,
  onBack,
  onOpenBook,
  frame,
}: {
  rel: string;
  page: WikiPage | undefined;
  edit: PageEditState;
  status: ReactNode;
  editor(open: OpenPage): ReactNode;
  books: LibraryBookRef[] | null;
  index: WikiIndex;
  names: ReturnType<typeof buildPageNameMap<WikiPage>>;
  onBack(): void;
  onOpenBook(bookId: string): void;
  frame(main: (open: OpenPage) => ReactNode): ReactNode;
}) {
  const [source, setSource] = useState(false);
  const { rebuildEditor } = edit;
  const switchMode = () => {
    if (source) rebuildEditor();
    setSource(!source);
  };
  const body = (open: OpenPage) =>
    source ? (
      <textarea
        aria-label="Markdown 源码"
        className="min-h-[60vh] w-full resize-y rounded-md border border-border/60 bg-background p-3 font-mono text-sm"
        value={edit.draft}
        readOnly={!edit.editable}
        onChange={(e) => edit.setDraft(e.target.value)}
      />
    ) : (
      <EditedPageBody
        edit={edit}
        rel={rel}
        names={names}
        editor={editor(open)}
        offerFirstReview
        onOpenPage={open}
        onOpenBook={onOpenBook}
      />
    );
  const book = page?.bookId ? books?.find((b) => b.id === page.bookId) : undefined;
  const main = (open: OpenPage) => (
    <div className="mx-auto w-full min-w-0 max-w-[720px] px-6 py-4">
      {status ?? (
        <>
          {page && (
            <>
              <p className="mb-2 flex items-center gap-1.5 text-xs text-muted-foreground">
                <span className={cn("inline-block size-2", pageTypeStyles[page.type].dot)} />
                {pageTypeStyles[page.type].label}
              </p>
              <PageHeader page={page} title={page.title} names={names} onOpenPage={open} />
              {page.type === "source" && page.bookId && (
                <div className="mb-3">
                  {books !== null && !book ? (
                    <span className="text-xs text-muted-foreground">原文已不在资料库</span>
                  ) : (
                    <Button variant="outline" size="sm" onClick={() => onOpenBook(page.bookId!)}>
                      回原文{book ? `：${book.title}` : ""}
                    </Button>
                  )}
                </div>
              )}
              <div className="mb-3 space-y-1">
                <OutputCitationsNote page={page} index={index} onOpenPage={open} />
                {edit.review.state && <ReviewStateLabel state={edit.review.state} />}
              </div>
            </>
          )}
          {/* The body keeps its place when the index learns the page, so the editor stays. */}
          {body(open)}
        </>
      )}
    </div>
  );
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex shrink-0 items-center gap-2 border-b border-border/60 px-4 py-2">
        <Button variant="ghost" size="sm" onClick={onBack}>
          <ChevronLeft />
          返回
        </Button>
        <h1 className="min-w-0 flex-1 truncate text-sm font-medium" title={rel}>
          {rel}
        </h1>
        {edit.document === null && (
          <Button variant="outline" size="sm" onClick={switchMode}>
            {source ? "回到所见即所得" : "改源码"}
          </Button>
        )}
        <SaveStateLabel state={edit.saveState} />
      </div>
      <div className="min-h-0 flex-1">{frame(main)}</div>
    </div>
  );
}

// The content of a peek tab: a page with its own edit state, a head line with its type and
// save state, the review bar while an outside edit waits, and the body or its editor.
import { cn } from "@/lib/utils";
import type { PageNameMap } from "../index/page-names";
import type { WikiPage } from "../index/page-record";
import { updatedDateLabel } from "../index/queries";
import type { WikiIndex } from "../index/wiki-index";
import { EditedPageBody } from "../page-body/EditedPageBody";
import { usePageEditState } from "../page-edit-state";
import { pageTypeStyles } from "../presentation";
import { SaveStateLabel } from "../SaveStateLabel";
import type { OpenPageOptions } from "../wiki-editor/page-context";
import { WikiEditor } from "../wiki-editor/WikiEditor";
import type { TabAnchor } from "./page-tabs";

export interface PeekPageProps {
  rel: string;
  readOnly: boolean;
  index: WikiIndex;
  names: PageNameMap<WikiPage>;
  anchor: TabAnchor | null;
  onAnchorDone(): void;
  onOpenPage(rel: string, options?: OpenPageOptions): void;
  onOpenBook(bookId: string): void;
}

export function PeekPage(props: PeekPageProps) {
  const page = props.index.byRel.get(props.rel);
  if (!page) {
    return <p className="px-6 py-4 text-sm text-muted-foreground">库中没有这个页面</p>;
  }
  return <PeekPageOf {...props} page={page} />;
}

function PeekPageOf({
  rel,
  readOnly,
  page,
  names,
  anchor,
  onAnchorDone,
  onOpenPage,
  onOpenBook,
}: PeekPageProps & { page: WikiPage }) {
  const edit = usePageEditState(rel);
  const updated = updatedDateLabel(page.mtimeMs);
  const style = pageTypeStyles[page.type];
  const editor = (
    <WikiEditor
      key={edit.editorKey}
      rel={rel}
      fromType={edit.pageType}
      kind={page.type === "output" ? "output" : "wiki"}
      names={names}
      onOpenPage={onOpenPage}
      onOpenBook={onOpenBook}
      onSuggestingChange={edit.setSuggesting}
      locate={anchor && anchor.rel === rel ? { blockId: anchor.blockId, seq: anchor.seq } : null}
      onLocated={onAnchorDone}
      {...(edit.document
        ? { document: edit.document, onDocumentChange: edit.setDocument }
        : { body: edit.draft, onChange: edit.setDraft })}
    />
  );
  return (
    <div className="mx-auto w-full max-w-[760px] px-6 py-4" data-peek-page={rel}>
      <p className="mb-2 flex items-center gap-1 text-xs text-muted-foreground">
        <span className={cn("inline-block size-2", style.dot)} />
        <span className="ml-0.5">{style.label}</span>
        <span> · </span>
        <SaveStateLabel state={edit.saveState} />
        {updated && <span> · {updated}更新</span>}
      </p>
      <h2 className="mb-3 text-lg font-semibold break-words">{page.title}</h2>
      {edit.loading ? (
        <p className="text-sm text-muted-foreground">加载中…</p>
      ) : edit.error !== null ? (
        <p className="text-sm text-danger">读取失败</p>
      ) : (
        <EditedPageBody
          edit={edit}
          rel={rel}
          names={names}
          editor={readOnly ? undefined : editor}
          onOpenPage={onOpenPage}
          onOpenBook={onOpenBook}
        />
      )}
    </div>
  );
}

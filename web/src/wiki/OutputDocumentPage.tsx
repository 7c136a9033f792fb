// An output document of the folder "输出": its title is its file name, so changing the title
// renames the file; the body is edited in the rich editor and saved by the autosave.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ChevronLeft } from "lucide-react";
import { toast } from "sonner";
import { Button } from "@/components/ui/button";
import { errorText } from "@/lib/error-text";
import { useStore } from "@/lib/store";
import { buildPageNameMap } from "./index/page-names";
import type { OutputMapContext } from "./map/output-context";
import { outputCitations } from "./output-citations";
import { PageView, type OpenPage } from "./page-view/PageView";
import type { BookLookup } from "./map/use-graph-source";
import { outputTitleError, renameOutputDocument } from "./page-operations";
import { usePageEditState } from "./page-edit-state";
import { pageTitleOf } from "./page/page-type";
import { SaveStateLabel } from "./SaveStateLabel";
import { useWikiIndex } from "./use-wiki-index";
import { WikiEditor, type WikiEditorHandle } from "./wiki-editor/WikiEditor";
import { readWikiFile } from "./wiki-folder";
import { wikiIndexStore } from "./wiki-index-store";
import { wikiTreeStore } from "./wiki-tree-store";

export interface OutputDocumentPageProps {
  rel: string;
  onBack(): void;
  onRenamed(rel: string): void;
  onOpenPage(rel: string): void;
  onOpenBook(bookId: string): void;
  onBrowse(): void;
  lookupBooks: BookLookup;
}

export function OutputDocumentPage({
  rel,
  onBack,
  onRenamed,
  onOpenPage,
  onOpenBook,
  onBrowse,
  lookupBooks,
}: OutputDocumentPageProps) {
  const root = useStore(wikiTreeStore, (s) => s.root);
  const edit = usePageEditState(rel);
  const { index } = useWikiIndex();
  const names = useMemo(() => buildPageNameMap(index), [index]);
  const known = index.byRel.has(rel);
  const title = pageTitleOf(rel);
  const [field, setField] = useState(title);
  const [renaming, setRenaming] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const editorRef = useRef<WikiEditorHandle>(null);

  // The map tells which pages the saved text cites; a citation made from it lands in the editor.
  const page = index.byRel.get(rel);
  const { content, flush } = edit;
  const output = useMemo<OutputMapContext>(
    () => ({
      ...outputCitations(rel, page, content, names),
      onCite(target) {
        editorRef.current?.insertWikiLink(target.title);
        toast.success("已插入正文", { duration: 1500 });
      },
      onBrowse,
    }),
    [rel, page, content, names, onBrowse],
  );
  const readPage = useCallback(
    (target: string) =>
      root === null ? Promise.reject(new Error("尚未选择 Wiki 目录")) : readWikiFile(root, target),
    [root],
  );
  const beforeExpand = useCallback(async () => {
    if (await flush()) return true;
    toast.error("正文保存失败，请重试后打开地图");
    return false;
  }, [flush]);

  // A document the index does not know yet (just placed by the agent) is read into it.
  const loaded = !edit.loading && edit.error === null;
  const indexing = useStore(wikiIndexStore, (s) => s.loading);
  useEffect(() => {
    if (loaded && !known && !indexing) wikiIndexStore.getState().updatePageSoon(rel);
  }, [loaded, known, indexing, rel]);

  const rename = async () => {
    const next = field.trim();
    if (root === null || next === title) {
      setField(title);
      return;
    }
    const problem = outputTitleError(next);
    if (problem !== null) {
      toast.error(problem);
      setField(title);
      return;
    }
    setRenaming(true);
    try {
      // The file is copied as saved, so nothing typed may be left unsaved.
      if (!(await edit.flush())) throw new Error("正文保存失败，请重试后再改名");
      const renamed = await renameOutputDocument(root, rel, next);
      await wikiTreeStore.getState().refreshTree();
      wikiIndexStore.getState().refreshSoon();
      onRenamed(renamed);
    } catch (error) {
      toast.error(errorText(error) || "改名失败，可能已有同名文档");
      setField(title);
    } finally {
      setRenaming(false);
    }
  };

  const editor = (open: OpenPage) => (
    <WikiEditor
      key={edit.editorKey}
      rel={rel}
      fromType="output"
      kind="output"
      names={names}
      editorRef={editorRef}
      onOpenPage={open}
      onOpenBook={onOpenBook}
      onSuggestingChange={edit.setSuggesting}
      body={edit.draft}
      onChange={edit.setDraft}
    />
  );

  const map = useMemo(
    () => (known ? { lookupBooks, output, readPage, beforeOpenMap: beforeExpand } : undefined),
    [known, lookupBooks, output, readPage, beforeExpand],
  );

  // Links followed inside the document open where the frame says: a peek tab, or the whole
  // screen.
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex shrink-0 items-center gap-2 border-b border-border/60 px-4 py-2">
        <Button variant="ghost" size="sm" onClick={onBack}>
          <ChevronLeft />
          返回
        </Button>
        <input
          ref={input}
          aria-label="文档标题"
          title="文档标题就是文件名，改了会重命名磁盘文件"
          className="h-8 min-w-0 flex-1 rounded-md bg-transparent px-2 text-base font-semibold outline-none focus:bg-muted"
          value={field}
          disabled={renaming}
          onChange={(e) => setField(e.target.value)}
          onBlur={() => void rename()}
          onKeyDown={(e) => {
            if (e.key === "Enter") input.current?.blur();
            else if (e.key === "Escape") {
              setField(title);
              // The restored title must not be taken for a rename as the field leaves.
              requestAnimationFrame(() => input.current?.blur());
            }
          }}
        />
        <SaveStateLabel state={edit.saveState} />
      </div>
      <div className="min-h-0 flex-1">
        <PageView
          rel={rel}
          title={title}
          index={index}
          names={names}
          main={(open) => (
            <div className="py-4">
              {edit.loading ? (
                <p className="px-6 text-sm text-muted-foreground">读取中…</p>
              ) : edit.error !== null ? (
                <p className="px-6 text-sm text-danger">{edit.error}</p>
              ) : (
                editor(open)
              )}
            </div>
          )}
          map={map}
          onOpenPage={onOpenPage}
          onOpenBook={onOpenBook}
        />
      </div>
    </div>
  );
}

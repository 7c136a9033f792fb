// The knowledge base's rich-text editor: a page body in Markdown or a topic document, edited
// or shown read-only, reporting every change in the form it was given.
import type { Editor, JSONContent } from "@tiptap/core";
import type { Slice } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import { EditorContent, useEditor } from "@tiptap/react";
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type Ref,
} from "react";
import { toast } from "sonner";
import { useStore } from "@/lib/store";
import { cn } from "@/lib/utils";
import type { DocNode } from "../page-markdown/document";
import type { NamedPage, PageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";
import { wikiTreeStore } from "../wiki-tree-store";
import { caretBox, type CaretBox } from "./caret-box";
import { revealBlock } from "./block-window";
import { wikiEditorExtensions, wikiPageExtensions } from "./editor-extensions";
import { CitationPicker, type CitationMode } from "./CitationPicker";
import { insertCitation } from "./citation-insert";
import { flushReport, noteChange } from "./change-reports";
import { copyWithProvenance, pasteWithProvenance } from "./clipboard-provenance";
import { ImageBox } from "./ImageBox";
import { insertWikiLink } from "./insert-wiki-link";
import { LinkSuggestionMenu, pagesOfNames } from "./LinkSuggestionMenu";
import type { SuggestionLibrary } from "./link-suggestions";
import { blockPosition, flashBlock, LOCATE_ATTEMPTS_MS } from "./locate-block";
import { registerOpenEditor } from "./open-editors";
import { attachEditorPage, EditorPage, type OpenPageOptions } from "./page-context";
import { EditorPageText } from "./page-text-sources";
import { SelectionToolbar } from "./SelectionToolbar";
import type { EditorKind } from "./slash-items";
import { SlashMenuView } from "./SlashMenuView";
import "./wiki-editor.css";

export interface WikiEditorHandle {
  insertWikiLink(target: string, title?: string): void;
}

export interface WikiEditorProps {
  body?: string;
  onChange?: (text: string) => void;
  document?: DocNode | null;
  onDocumentChange?: (document: DocNode) => void;
  readOnly?: boolean;
  citable?: boolean;
  names?: PageNameMap<NamedPage>;
  rel?: string;
  fromType?: PageType | null;
  onOpenPage?: (rel: string, options?: OpenPageOptions) => void;
  onOpenBook?: (bookId: string) => void;
  library?: SuggestionLibrary | null;
  onSuggestingChange?: (suggesting: boolean) => void;
  kind?: EditorKind;
  locate?: { blockId: string; seq: number } | null;
  onLocated?: () => void;
  editorRef?: Ref<WikiEditorHandle>;
}

export const MODULE_REFUSED = "交互模块仅支持学习主题，请粘贴到主题正文";

const NO_PAGES: PageNameMap<NamedPage> = new Map();

function holdsModule(slice: Slice): boolean {
  let found = false;
  slice.content.descendants((node) => {
    if (node.type.name === "interactiveModule") found = true;
    return !found;
  });
  return found;
}

// tiptap draws the document into a detached element, then, when the editor's content
// component takes the view over, asks for the node views anew: new functions, for which
// ProseMirror draws the whole document again, now in the window, where a long page takes
// many times longer. Plain DOM views are final after the first drawing, so the first ones
// are kept for pages; a topic document may hold a module, whose React view is only drawn
// once the content component is there, so it keeps tiptap's second drawing.
function keepFirstNodeViews(editor: Editor): void {
  const { extensionManager } = editor;
  Object.defineProperties(extensionManager, {
    nodeViews: { value: extensionManager.nodeViews },
    markViews: { value: extensionManager.markViews },
  });
}

// Scrolls to the block once it is drawn, flashing it; tries at 0, 200, 400 and 600 ms.
function locateBlock(editor: Editor, blockId: string, done: () => void): () => void {
  const timers: number[] = [];
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    done();
  };
  LOCATE_ATTEMPTS_MS.forEach((delay, attempt) => {
    timers.push(
      window.setTimeout(() => {
        if (finished || editor.isDestroyed) return;
        const pos = blockPosition(editor.state.doc, blockId);
        if (pos !== null) revealBlock(editor.view, pos);
        const dom = pos === null ? null : (editor.view.nodeDOM(pos) as HTMLElement | null);
        if (pos !== null && dom?.isConnected && dom.getClientRects().length > 0) {
          dom.scrollIntoView?.({ behavior: "smooth", block: "center" });
          flashBlock(editor.view, pos);
          finish();
        } else if (attempt === LOCATE_ATTEMPTS_MS.length - 1) finish();
      }, delay),
    );
  });
  return () => timers.forEach((t) => window.clearTimeout(t));
}

export function WikiEditor({
  body = "",
  onChange,
  document: topicDocument,
  onDocumentChange,
  readOnly = false,
  citable = true,
  names = NO_PAGES,
  rel = "",
  fromType = null,
  onOpenPage,
  onOpenBook,
  library,
  onSuggestingChange,
  kind = "wiki",
  locate,
  onLocated,
  editorRef,
}: WikiEditorProps) {
  const topicMode = topicDocument != null;
  // The latest arguments, read by the editor's callbacks, so that these never change when a
  // caller passes new closures.
  const root = useStore(wikiTreeStore, (s) => s.root);
  const latest = useRef({
    onChange,
    onDocumentChange,
    readOnly,
    topicMode,
    onLocated,
    provenance: { rel, root, citable },
  });
  useEffect(() => {
    latest.current = {
      onChange,
      onDocumentChange,
      readOnly,
      topicMode,
      onLocated,
      provenance: { rel, root, citable },
    };
  });

  const refuseModule = (slice: Slice) => {
    if (latest.current.topicMode || !holdsModule(slice)) return false;
    toast.error(MODULE_REFUSED);
    return true;
  };

  // What the node views know of the page, drawn with the first node and kept up to date.
  const hasOpenBook = onOpenBook !== undefined;
  const books = library?.books;
  const facts = { names, rel, fromType, root, books, hasOpenBook };
  const [page] = useState(() => {
    const made = new EditorPage();
    made.set(facts);
    return made;
  });
  useLayoutEffect(() =>
    page.set(facts, { onOpenPage: (target, options) => onOpenPage?.(target, options), onOpenBook }),
  );

  // The options are taken once: the content in particular (callers make a new editor for
  // new content), and callbacks that read the latest arguments.
  const [pageText] = useState(() => (topicDocument == null ? new EditorPageText(body) : null));
  const [options] = useState(() => ({
    extensions: topicDocument == null ? wikiPageExtensions() : wikiEditorExtensions(),
    content: (topicDocument ?? pageText!.read.doc) as JSONContent,
    editable: !readOnly,
    onBeforeCreate: ({ editor }: { editor: Editor }) => {
      attachEditorPage(editor, page);
      if (topicDocument != null) return;
      keepFirstNodeViews(editor);
      pageText!.bindTo(editor);
    },
    // Pastes and drops go on to the editor's own handling unless they bring a module
    // into a page that cannot hold one; a paste from another page may add its citations,
    // and a copy carries where the text came from.
    editorProps: {
      handlePaste: (view: EditorView, event: ClipboardEvent, slice: Slice) =>
        refuseModule(slice) ||
        pasteWithProvenance(view, event, slice, latest.current.provenance.rel),
      handleDrop: (_view: unknown, _event: unknown, slice: Slice) => refuseModule(slice),
      handleDOMEvents: {
        copy: (view: EditorView, event: ClipboardEvent) =>
          copyWithProvenance(view, event, latest.current.provenance),
      },
    },
    onUpdate({ editor }: { editor: Editor }) {
      if (latest.current.readOnly) return;
      noteChange(editor, latest.current.provenance.rel, () => {
        const current = latest.current;
        if (current.readOnly) return;
        if (current.topicMode) current.onDocumentChange?.(editor.getJSON() as DocNode);
        else current.onChange?.(pageText!.write(editor.state.doc));
      });
    },
  }));
  const editor = useEditor(options);
  // A change not yet reported when the view closes is reported then.
  useEffect(() => () => flushReport(editor), [editor]);

  // Without the update event tiptap sends by default: nothing in the document changed, and
  // a change reported now would save the page, rewritten, when it was only opened.
  useEffect(() => {
    editor.setEditable(!readOnly, false);
  }, [editor, readOnly]);

  // Only live editable editors are listed for their page.
  useEffect(() => {
    if (readOnly) return;
    return registerOpenEditor(rel, editor);
  }, [editor, readOnly, rel]);

  useImperativeHandle(
    editorRef,
    () => ({
      insertWikiLink: (target, title) =>
        insertWikiLink(editor, { names, fromType, books: library?.books }, target, title),
    }),
    [editor, names, fromType, library],
  );

  // Either menu open counts as suggesting.
  const [menus, setMenus] = useState({ slash: false, link: false });
  const suggesting = menus.slash || menus.link;
  const reportedSuggesting = useRef(false);
  useEffect(() => {
    if (reportedSuggesting.current === suggesting) return;
    reportedSuggesting.current = suggesting;
    onSuggestingChange?.(suggesting);
  }, [suggesting, onSuggestingChange]);
  const onSlashOpenChange = useCallback(
    (open: boolean) => setMenus((m) => (m.slash === open ? m : { ...m, slash: open })),
    [],
  );
  const onLinkOpenChange = useCallback(
    (open: boolean) => setMenus((m) => (m.link === open ? m : { ...m, link: open })),
    [],
  );
  // The citation picker and where its citation goes.
  const [picker, setPicker] = useState<{ mode: CitationMode; at: number } | null>(null);
  const openCitationPicker = (mode: CitationMode) =>
    setPicker({ mode, at: editor.state.selection.to });
  const [imageBox, setImageBox] = useState<CaretBox | null>(null);

  const blockId = locate?.blockId;
  const seq = locate?.seq;
  useEffect(() => {
    if (blockId === undefined) return;
    return locateBlock(editor, blockId, () => latest.current.onLocated?.());
  }, [editor, blockId, seq]);

  return (
    <>
      <div
        data-slot="wiki-editor"
        className={cn(
          "mx-auto w-full max-w-[720px] px-6",
          !readOnly && "min-h-0 flex-1 overflow-y-auto",
        )}
      >
        <EditorContent editor={editor} className="wiki-prose" />
      </div>
      {!readOnly && (
        <>
          <SlashMenuView
            editor={editor}
            kind={kind}
            topicMode={topicMode}
            onOpenChange={onSlashOpenChange}
            openImageBox={() => setImageBox(caretBox(editor))}
            openCitationPicker={() => openCitationPicker("block")}
          />
          {/* Books are offered on topic pages only; every other page links pages. */}
          <LinkSuggestionMenu
            editor={editor}
            names={names}
            library={topicMode ? library : null}
            rel={rel}
            onOpenChange={onLinkOpenChange}
          />
          <SelectionToolbar
            editor={editor}
            hidden={suggesting || picker !== null}
            onCiteParagraph={kind === "output" ? () => openCitationPicker("inline") : undefined}
          />
          {picker && (
            <CitationPicker
              pages={pagesOfNames(names)}
              currentRel={rel}
              mode={picker.mode}
              onCancel={() => {
                setPicker(null);
                editor.commands.focus();
              }}
              onPick={(pick) => {
                setPicker(null);
                insertCitation(editor, picker.mode, pick, picker.at);
              }}
            />
          )}
          {imageBox && <ImageBox editor={editor} at={imageBox} onClose={() => setImageBox(null)} />}
        </>
      )}
    </>
  );
}

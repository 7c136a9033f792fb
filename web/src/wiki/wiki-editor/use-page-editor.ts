// The rich-text editor of one page: made once from its first content, told what it needs of
// the page as that changes, announcing every change and reporting it, in the form it was given,
// when the page's save asks.
import type { Editor, JSONContent } from "@tiptap/core";
import type { Slice } from "@tiptap/pm/model";
import type { EditorView } from "@tiptap/pm/view";
import { useEditor } from "@tiptap/react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { useStore } from "@/lib/store";
import type { DocNode } from "../page-markdown/document";
import type { NamedPage, PageNameMap } from "../index/page-names";
import type { PageType } from "../page/page-type";
import { wikiTreeStore } from "../wiki-tree-store";
import { revealBlock } from "./block-window";
import { wikiEditorExtensions, wikiPageExtensions } from "./editor-extensions";
import { flushReport, noteChange } from "./change-reports";
import { copyWithProvenance, pasteWithProvenance } from "./clipboard-provenance";
import type { SuggestionLibrary } from "./link-suggestions";
import { blockPosition, flashBlock, LOCATE_ATTEMPTS_MS } from "./locate-block";
import { registerOpenEditor } from "./open-editors";
import { attachEditorPage, EditorPage, type OpenPageOptions } from "./page-context";
import { EditorPageText } from "./page-text-sources";

export const MODULE_REFUSED = "交互模块仅支持学习主题，请粘贴到主题正文";

export interface PageEditorOptions {
  body: string;
  onChange?: (text: string) => void;
  // A topic document, edited as such; absent for a Markdown body.
  topicDocument?: DocNode | null;
  onDocumentChange?: (document: DocNode) => void;
  readOnly: boolean;
  citable: boolean;
  names: PageNameMap<NamedPage>;
  rel: string;
  fromType: PageType | null;
  onOpenPage?: (rel: string, options?: OpenPageOptions) => void;
  onOpenBook?: (bookId: string) => void;
  library?: SuggestionLibrary | null;
  locate?: { blockId: string; seq: number } | null;
  onLocated?: () => void;
}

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

export function usePageEditor({
  body,
  onChange,
  topicDocument,
  onDocumentChange,
  readOnly,
  citable,
  names,
  rel,
  fromType,
  onOpenPage,
  onOpenBook,
  library,
  locate,
  onLocated,
}: PageEditorOptions): Editor {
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

  const blockId = locate?.blockId;
  const seq = locate?.seq;
  useEffect(() => {
    if (blockId === undefined) return;
    return locateBlock(editor, blockId, () => latest.current.onLocated?.());
  }, [editor, blockId, seq]);

  return editor;
}
